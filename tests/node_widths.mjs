#!/usr/bin/env node
// Writes the width that the npm package string-width (pinned in tools/ucd) gives each line of IN,
// a text written as code points in hexadecimal ("1F468 200D 1F469"), one number a line in OUT.
//   node tests/node_widths.mjs IN OUT
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  process.stderr.write('usage: node tests/node_widths.mjs IN OUT\n');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const module = join(here, '..', 'tools', 'ucd', 'node_modules', 'string-width', 'index.js');
const { default: stringWidth } = await import(pathToFileURL(module));
const lines = readFileSync(input, 'utf8').split('\n').filter((l) => l.length > 0);
const widths = lines.map((l) =>
  stringWidth(String.fromCodePoint(...l.split(' ').map((h) => parseInt(h, 16)))));
writeFileSync(output, widths.join('\n') + '\n');
