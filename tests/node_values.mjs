#!/usr/bin/env node
// Writes, for General_Category, Script and Grapheme_Cluster_Class, what an @unicode/unicode-X
// package says of every code point from U+0000 to U+10FFFF: OUT-PROPERTY.bin, one byte per code
// point, the number of its value in OUT-PROPERTY.txt, which lists the values' long names, one per
// line.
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
// pointsOf loads the code points of a value's folder (none when the package has no such value).
async function pointsOf(property, value) {
  const file = join(root, property, value, 'code-points.mjs');
  return existsSync(file) ? (await import(pathToFileURL(file))).default : [];
}

for (const [property, values] of [
  ['General_Category', categories],
  ['Script', readdirSync(join(root, 'Script')).sort()],
]) {
  const bytes = new Uint8Array(0x110000).fill(255);
  for (let i = 0; i < values.length; ++i) {
    for (const cp of await pointsOf(property, values[i])) {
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

// Grapheme_Cluster_Class, the class of the grapheme cluster rules: the Grapheme_Cluster_Break
// value, with Extended_Pictographic or the Indic_Conjunct_Break value where a code point has one.
const gcb = new Array(0x110000).fill('Other');
for (const value of readdirSync(join(root, 'Grapheme_Cluster_Break'))) {
  for (const cp of await pointsOf('Grapheme_Cluster_Break', value)) {
    gcb[cp] = value;
  }
}
const pictographic = new Set(await pointsOf('Binary_Property', 'Extended_Pictographic'));
const incb = new Array(0x110000).fill('None');
if (existsSync(join(root, 'Indic_Conjunct_Break'))) {
  for (const value of readdirSync(join(root, 'Indic_Conjunct_Break'))) {
    for (const cp of await pointsOf('Indic_Conjunct_Break', value)) {
      incb[cp] = value;
    }
  }
}
const classes = [];
const bytes = new Uint8Array(0x110000);
for (let cp = 0; cp < 0x110000; ++cp) {
  const combined = pictographic.has(cp) || incb[cp] !== 'None';
  const parts = gcb[cp] === 'Other' && combined ? [] : [gcb[cp]];
  if (pictographic.has(cp)) {
    parts.push('Extended_Pictographic');
  }
  if (incb[cp] !== 'None') {
    parts.push(`InCB_${incb[cp]}`);
  }
  const name = parts.join('_');
  let n = classes.indexOf(name);
  if (n < 0) {
    n = classes.push(name) - 1;
  }
  bytes[cp] = n;
}
writeFileSync(`${out}-Grapheme_Cluster_Class.bin`, bytes);
writeFileSync(`${out}-Grapheme_Cluster_Class.txt`, classes.join('\n') + '\n');
