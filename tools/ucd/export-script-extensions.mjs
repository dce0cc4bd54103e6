#!/usr/bin/env node
// Writes the Unicode Character Database's ScriptExtensions.txt from one of the @unicode/unicode-X
// data packages (installed here with `npm ci`):
//
//   node tools/ucd/export-script-extensions.mjs VERSION OUTDIR
//
// writes OUTDIR/ScriptExtensions.txt: a line per run of code points whose Script_Extensions is
// not their Script alone, giving the set as the scripts' long names (the package's names, which
// have no spaces) separated by spaces, in code point order. Every other code point has its Script
// (the file's @missing line, as the UCD's own says). tavo-table build --value Script_Extensions
// reads it beside the Scripts.txt that export-ucd.mjs writes.
// The output is a function of the package alone: same package, same bytes.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { line } from './ucd-format.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function fail(message) {
  process.stderr.write(`export-script-extensions: ${message}\n`);
  process.exit(1);
}

const [version, outDir] = process.argv.slice(2);
if (!version || !outDir || !/^\d+\.\d+\.\d+$/.test(version)) {
  fail('usage: node tools/ucd/export-script-extensions.mjs VERSION OUTDIR   (e.g. 18.0.0 data/ucd-18.0.0)');
}
const name = `@unicode/unicode-${version}`;
const root = join(here, 'node_modules', name);
if (!existsSync(join(root, 'Script_Extensions'))) {
  fail(`${name} is not installed or has no Script_Extensions: add it to tools/ucd/package.json and run npm ci in tools/ucd`);
}
const packageVersion = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;

async function codePoints(path) {
  const esm = join(root, path, 'code-points.mjs');
  if (!existsSync(esm)) {
    fail(`${name} has no ${path}/code-points.mjs`);
  }
  return (await import(pathToFileURL(esm))).default;
}

// The Script of every code point, and the Script_Extensions sets, as sorted lists of names.
const script = new Array(0x110000).fill('Unknown');
for (const s of readdirSync(join(root, 'Script')).sort()) {
  for (const cp of await codePoints(join('Script', s))) {
    script[cp] = s;
  }
}
const extensions = new Array(0x110000).fill(null);
for (const s of readdirSync(join(root, 'Script_Extensions')).sort()) {
  for (const cp of await codePoints(join('Script_Extensions', s))) {
    (extensions[cp] ??= []).push(s);
  }
}

const out = [
  `# ScriptExtensions-${version}.txt`,
  `# Script_Extensions, Unicode ${version}: the code points whose set is not their Script alone.`,
  `# Written by tools/ucd/export-script-extensions.mjs from the npm package ${name} ${packageVersion},`,
  '# which is generated from the Unicode Character Database; the data carries the Unicode',
  '# License V3 (see LICENSE). The syntax is the UCD\'s: CODE or CODE..CODE ; SCRIPTS # comment,',
  '# with the scripts\' long names, separated by spaces.',
  '',
  '# Property:\tScript_Extensions',
  '# @missing: 0000..10FFFF; <script>',
  '',
];
let runs = 0;
for (let cp = 0; cp < 0x110000;) {
  const set = extensions[cp];
  if (set === null || (set.length === 1 && set[0] === script[cp])) {
    ++cp;
    continue;
  }
  const text = set.join(' ');
  let last = cp;
  while (last + 1 < 0x110000 && extensions[last + 1] !== null &&
         extensions[last + 1].join(' ') === text &&
         !(extensions[last + 1].length === 1 && extensions[last + 1][0] === script[last + 1])) {
    ++last;
  }
  out.push(line([cp, last], text));
  ++runs;
  cp = last + 1;
}
out.push('');
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'ScriptExtensions.txt'), out.join('\n'));
process.stdout.write(`wrote ${outDir}/ScriptExtensions.txt (${runs} runs) from ${name} ${packageVersion}\n`);
