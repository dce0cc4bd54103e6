#!/usr/bin/env node
// Splits each DIR/NAME.txt (UTF-8) into words with Intl.Segmenter, Node.js's ICU, and writes
// DIR/NAME.words: where each segment ends, in UTF-16 code units, and 1 where it is word-like, one
// segment per line; and DIR/NAME.dict: the UTF-16 offsets of the code points that ICU reads with
// a dictionary (ideographs, kana, Hangul, and the scripts written without spaces).
//   node tests/node_words.mjs DIR
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [dir] = process.argv.slice(2);
if (!dir) {
  process.stderr.write('usage: node tests/node_words.mjs DIR\n');
  process.exit(2);
}
const segmenter = new Intl.Segmenter('en', { granularity: 'word' });
const dictionary = new RegExp('[\\p{Ideographic}\\p{Script=Han}\\p{Script=Hiragana}' +
  '\\p{Script=Katakana}\\p{Script=Hangul}\\p{Script=Thai}\\p{Script=Lao}\\p{Script=Khmer}' +
  '\\p{Script=Myanmar}\\p{Script=Tai_Le}\\p{Script=New_Tai_Lue}\\p{Script=Tai_Tham}' +
  '\\p{Script=Tai_Viet}\\p{Script=Ahom}]', 'u');
// A text is split in pieces of a few thousand units after a line feed, where a word always ends
// (WB3a).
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
  const words = [];
  for (const [at, piece] of pieces(text)) {
    for (const { index, segment, isWordLike } of segmenter.segment(piece)) {
      words.push(`${at + index + segment.length} ${isWordLike ? 1 : 0}`);
    }
  }
  const dict = [];
  let unit = 0;
  for (const c of text) {
    if (dictionary.test(c)) {
      dict.push(unit);
    }
    unit += c.length;
  }
  writeFileSync(join(dir, file.replace(/\.txt$/, '.words')), words.join('\n') + '\n');
  writeFileSync(join(dir, file.replace(/\.txt$/, '.dict')), dict.join('\n') + '\n');
}
process.stdout.write(`${process.versions.unicode}\n`);
