#!/usr/bin/env node
// Writes, for General_Category and Script, what an @unicode/unicode-X package says of every code
// point from U+0000 to U+10FFFF: OUT-PROPERTY.bin, one byte per code point, the number of its value
// in OUT-PROPERTY.txt, which lists the values' long names, one per line.
//   node tests/node_values.mjs PACKAGE_DIR OUT
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [root, out] = process.argv.slice(2);
if (!root || !out) {
  process.stderr.write('usage: node tests/node_values.mjs PACKAGE_DIR OUT\n');
  process.exit(2);
}
// General_Category's folders hold its groups too (Letter, Cased_Letter, ...): the 30 values only.
const categories = [
  'Uppercase_Letter', 'Lowercase_Letter', 'Titlecase_Letter', 'Modifier_Letter', 'Other_Letter',
  'Nonspacing_Mark', 'Spacing_Mark', 'Enclosing_Mark', 'Decimal_Number', 'Letter_Number',
  'Other_Number', 'Connector_Punctuation', 'Dash_Punctuation', 'Open_Punctuation',
  'Close_Punctuation', 'Initial_Punctuation', 'Final_Punctuation', 'Other_Punctuation',
  'Math_Symbol', 'Currency_Symbol', 'Modifier_Symbol', 'Other_Symbol', 'Space_Separator',
  'Line_Separator', 'Paragraph_Separator', 'Control', 'Format', 'Surrogate', 'Private_Use',
  'Unassigned',
];
for (const [property, values] of [
  ['General_Category', categories],
  ['Script', readdirSync(join(root, 'Script')).sort()],
]) {
  const bytes = new Uint8Array(0x110000).fill(255);
  for (let i = 0; i < values.length; ++i) {
    const file = join(root, property, values[i], 'code-points.mjs');
    const points = existsSync(file) ? (await import(pathToFileURL(file))).default : [];
    for (const cp of points) {
      bytes[cp] = i;
    }
  }
  if (bytes.includes(255)) {
    process.stderr.write(`${property}: some code point has no value\n`);
    process.exit(1);
  }
  writeFileSync(`${out}-${property}.bin`, bytes);
  writeFileSync(`${out}-${property}.txt`, values.join('\n') + '\n');
}
