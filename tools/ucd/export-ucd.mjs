#!/usr/bin/env node
// Writes the Unicode Character Database property files that tavo-table build reads, from one of
// the @unicode/unicode-X data packages (installed here with `npm ci`):
//
//   node tools/ucd/export-ucd.mjs VERSION OUTDIR
//
// writes OUTDIR/DerivedGeneralCategory.txt (General_Category, every code point, as the UCD's
// extracted/DerivedGeneralCategory.txt gives it), OUTDIR/DerivedCoreProperties.txt (XID_Start,
// XID_Continue and Alphabetic, and Indic_Conjunct_Break where the version has it),
// OUTDIR/Scripts.txt (Script, every code point), OUTDIR/GraphemeBreakProperty.txt (Grapheme_Cluster_Break),
// OUTDIR/emoji-data.txt (Extended_Pictographic) and OUTDIR/WordBreakProperty.txt (Word_Break),
// in the UCD's property-file syntax, from
// @unicode/unicode-VERSION.
// The output is a function of the package alone: same package, same bytes.
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { line, ranges } from './ucd-format.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

// The 30 General_Category values, long name as the package names its folders, short as the UCD.
const categories = [
  ['Uppercase_Letter', 'Lu'], ['Lowercase_Letter', 'Ll'], ['Titlecase_Letter', 'Lt'],
  ['Modifier_Letter', 'Lm'], ['Other_Letter', 'Lo'], ['Nonspacing_Mark', 'Mn'],
  ['Spacing_Mark', 'Mc'], ['Enclosing_Mark', 'Me'], ['Decimal_Number', 'Nd'],
  ['Letter_Number', 'Nl'], ['Other_Number', 'No'], ['Connector_Punctuation', 'Pc'],
  ['Dash_Punctuation', 'Pd'], ['Open_Punctuation', 'Ps'], ['Close_Punctuation', 'Pe'],
  ['Initial_Punctuation', 'Pi'], ['Final_Punctuation', 'Pf'], ['Other_Punctuation', 'Po'],
  ['Math_Symbol', 'Sm'], ['Currency_Symbol', 'Sc'], ['Modifier_Symbol', 'Sk'],
  ['Other_Symbol', 'So'], ['Space_Separator', 'Zs'], ['Line_Separator', 'Zl'],
  ['Paragraph_Separator', 'Zp'], ['Control', 'Cc'], ['Format', 'Cf'], ['Surrogate', 'Cs'],
  ['Private_Use', 'Co'], ['Unassigned', 'Cn'],
];
const binaryProperties = ['XID_Start', 'XID_Continue', 'Alphabetic'];

function fail(message) {
  process.stderr.write(`export-ucd: ${message}\n`);
  process.exit(1);
}

const [version, outDir] = process.argv.slice(2);
if (!version || !outDir || !/^\d+\.\d+\.\d+$/.test(version)) {
  fail('usage: node tools/ucd/export-ucd.mjs VERSION OUTDIR   (e.g. 18.0.0 data/ucd-18.0.0)');
}
const name = `@unicode/unicode-${version}`;
const root = join(here, 'node_modules', name);
if (!existsSync(root)) {
  fail(`${name} is not installed: add it to tools/ucd/package.json and run npm ci in tools/ucd`);
}
const packageVersion = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;

// codePoints loads one property's sorted array of code points: code-points.mjs in the packages of
// recent versions, code-points.js (CommonJS) in older ones.
async function codePoints(path) {
  const esm = join(root, path, 'code-points.mjs');
  if (existsSync(esm)) {
    return (await import(pathToFileURL(esm))).default;
  }
  const cjs = join(root, path, 'code-points.js');
  if (existsSync(cjs)) {
    return require(cjs);
  }
  fail(`${name} has no ${path}`);
}

// pushRuns appends a data line per run to out, each giving value, and returns how many code
// points the runs hold.
function pushRuns(out, runs, value) {
  let count = 0;
  for (const run of runs) {
    out.push(line(run, value));
    count += run[1] - run[0] + 1;
  }
  return count;
}

// header begins a file as the UCD's own files begin, with its name and version on the first line
// ("# DerivedCoreProperties-18.0.0.txt"), which tavo-table build reads.
function header(file, what) {
  return [
    `# ${file.replace(/\.txt$/, '')}-${version}.txt`,
    `# ${what}, Unicode ${version}.`,
    `# Written by tools/ucd/export-ucd.mjs from the npm package ${name} ${packageVersion},`,
    '# which is generated from the Unicode Character Database; the data carries the Unicode',
    '# License V3 (see LICENSE). The syntax is the UCD\'s: CODE or CODE..CODE ; VALUE # comment.',
    '',
  ];
}

const generalCategory = header('DerivedGeneralCategory.txt', 'General_Category of every code point');
generalCategory.push('# Property:\tGeneral_Category', '# @missing: 0000..10FFFF; Cn', '');
let covered = 0;
for (const [long, short] of categories) {
  generalCategory.push(`# General_Category=${long}`, '');
  const runs = ranges(await codePoints(join('General_Category', long)));
  covered += pushRuns(generalCategory, runs, short);
  generalCategory.push('');
}
if (covered !== 0x110000) {
  fail(`the General_Category values of ${name} cover ${covered} code points, not 1114112`);
}

// Indic_Conjunct_Break (from Unicode 15.1 on) is given on lines of three fields, as the UCD's
// DerivedCoreProperties.txt gives it.
const conjunctBreak = existsSync(join(root, 'Indic_Conjunct_Break'))
  ? readdirSync(join(root, 'Indic_Conjunct_Break')).filter((v) => v !== 'None').sort()
  : [];
const core = header('DerivedCoreProperties.txt',
  binaryProperties.concat(conjunctBreak.length ? ['Indic_Conjunct_Break'] : []).join(', '));
for (const property of binaryProperties) {
  core.push(`# Derived Property: ${property}`, '');
  pushRuns(core, ranges(await codePoints(join('Binary_Property', property))), property);
  core.push('');
}
if (conjunctBreak.length) {
  core.push('# Derived Property: Indic_Conjunct_Break', '# @missing: 0000..10FFFF; InCB; None', '');
  for (const value of conjunctBreak) {
    pushRuns(core, ranges(await codePoints(join('Indic_Conjunct_Break', value))), `InCB; ${value}`);
    core.push('');
  }
}

// Grapheme_Cluster_Break: every value but the default, in the order of their names.
const graphemeBreak = header('GraphemeBreakProperty.txt', 'Grapheme_Cluster_Break');
graphemeBreak.push('# @missing: 0000..10FFFF; Other', '');
for (const value of readdirSync(join(root, 'Grapheme_Cluster_Break')).sort()) {
  if (value === 'Other') {
    continue;
  }
  graphemeBreak.push(`# Grapheme_Cluster_Break=${value}`, '');
  pushRuns(graphemeBreak, ranges(await codePoints(join('Grapheme_Cluster_Break', value))), value);
  graphemeBreak.push('');
}

// Word_Break: every value but the default, in the order of their names.
const wordBreak = header('WordBreakProperty.txt', 'Word_Break');
wordBreak.push('# @missing: 0000..10FFFF; Other', '');
for (const value of readdirSync(join(root, 'Word_Break')).sort()) {
  if (value === 'Other') {
    continue;
  }
  wordBreak.push(`# Word_Break=${value}`, '');
  pushRuns(wordBreak, ranges(await codePoints(join('Word_Break', value))), value);
  wordBreak.push('');
}

// Of the emoji properties, the one that the grapheme cluster rules use.
const emoji = header('emoji-data.txt', 'Extended_Pictographic');
pushRuns(emoji, ranges(await codePoints(join('Binary_Property', 'Extended_Pictographic'))),
  'Extended_Pictographic');
emoji.push('');

// Script: every value of the package that has code points, in the order of their names.
const scripts = header('Scripts.txt', 'Script of every code point');
scripts.push('# Property:\tScript', '# @missing: 0000..10FFFF; Unknown', '');
let scripted = 0;
for (const script of readdirSync(join(root, 'Script')).sort()) {
  const runs = ranges(await codePoints(join('Script', script)));
  if (runs.length === 0) {
    continue;
  }
  scripts.push(`# Script=${script}`, '');
  scripted += pushRuns(scripts, runs, script);
  scripts.push('');
}
if (scripted !== 0x110000) {
  fail(`the Script values of ${name} cover ${scripted} code points, not 1114112`);
}

mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'Scripts.txt'), scripts.join('\n'));
writeFileSync(join(outDir, 'DerivedGeneralCategory.txt'), generalCategory.join('\n'));
writeFileSync(join(outDir, 'DerivedCoreProperties.txt'), core.join('\n'));
writeFileSync(join(outDir, 'GraphemeBreakProperty.txt'), graphemeBreak.join('\n'));
writeFileSync(join(outDir, 'emoji-data.txt'), emoji.join('\n'));
writeFileSync(join(outDir, 'WordBreakProperty.txt'), wordBreak.join('\n'));
process.stdout.write(`wrote ${outDir}/DerivedGeneralCategory.txt, DerivedCoreProperties.txt, Scripts.txt, GraphemeBreakProperty.txt, emoji-data.txt and WordBreakProperty.txt from ${name} ${packageVersion}\n`);
