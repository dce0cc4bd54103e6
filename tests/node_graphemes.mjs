#!/usr/bin/env node
// Splits each DIR/NAME.txt (UTF-8) into grapheme clusters with Intl.Segmenter, Node.js's ICU, and
// writes DIR/NAME.ends: where each cluster ends, in UTF-16 code units, one per line.
//   node tests/node_graphemes.mjs DIR
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [dir] = process.argv.slice(2);
if (!dir) {
  process.stderr.write('usage: node tests/node_graphemes.mjs DIR\n');
  process.exit(2);
}
const segmenter = new Intl.Segmenter('en', { granularity: 'grapheme' });
// Intl.Segmenter takes time that grows faster than the text, so a text is split in pieces of a
// few thousand units after a line feed, where a cluster always ends (GB4).
function* pieces(text) {
  for (let start = 0; start < text.length;) {
    let end = text.indexOf('\n', start + 4096);
    end = end < 0 ? text.length : end + 1;
    yield [start, text.slice(start, end)];
    start = end;
  }
}
for (const file of readdirSync(dir).filter((f) => f.endsWith('.txt')).sort()) {
  const text = readFileSync(join(dir, file), 'utf8');
  const ends = [];
  for (const [at, piece] of pieces(text)) {
    for (const { index, segment } of segmenter.segment(piece)) {
      ends.push(at + index + segment.length);
    }
  }
  writeFileSync(join(dir, file.replace(/\.txt$/, '.ends')), ends.join('\n') + '\n');
}
process.stdout.write(`${process.versions.unicode}\n`);
