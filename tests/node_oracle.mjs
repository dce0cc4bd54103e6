#!/usr/bin/env node
// Writes, for every code point from U+0000 to U+10FFFF, one byte of what Node.js's own ICU says
// of it, in the bits of tavo's tables: 0x01 alphanumeric (\p{L} or \p{Nd}), 0x02 whitespace
// (\p{Zs}, \p{Zl}, \p{Zp}, and U+0009..U+000D, U+001C..U+001F, U+0085), 0x04 XID_Start, 0x08
// XID_Continue, and 0x80 when the code point is assigned (not \p{Cn}). The Unicode version of this
// ICU goes to standard output.
//   node tests/node_oracle.mjs OUT
import { writeFileSync } from 'node:fs';

const out = process.argv[2];
if (!out) {
  process.stderr.write('usage: node tests/node_oracle.mjs OUT\n');
  process.exit(2);
}
const alphanumeric = /^[\p{L}\p{Nd}]$/u;
const whitespace = /^[\p{Zs}\p{Zl}\p{Zp}\u0009-\u000D\u001C-\u001F\u0085]$/u;
const xidStart = /^\p{XID_Start}$/u;
const xidContinue = /^\p{XID_Continue}$/u;
const unassigned = /^\p{Cn}$/u;
const bytes = new Uint8Array(0x110000);
for (let cp = 0; cp < 0x110000; ++cp) {
  const s = String.fromCodePoint(cp);
  bytes[cp] = (alphanumeric.test(s) ? 0x01 : 0) | (whitespace.test(s) ? 0x02 : 0) |
              (xidStart.test(s) ? 0x04 : 0) | (xidContinue.test(s) ? 0x08 : 0) |
              (unassigned.test(s) ? 0 : 0x80);
}
writeFileSync(out, bytes);
process.stdout.write(`${process.versions.unicode}\n`);
