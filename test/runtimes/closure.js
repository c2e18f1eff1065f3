'use strict';
// Prints the packages a staged copy of the package needs in its
// node_modules: the named ones and everything they depend on, as installed in
// this repository's node_modules, one folder name a line.
//   node test/runtimes/closure.js detect-libc fast-check
const fs = require('node:fs');
const path = require('node:path');

const modules = path.resolve(__dirname, '../../node_modules');
const seen = new Set();
const pending = process.argv.slice(2);
while (pending.length) {
  const name = pending.pop();
  if (seen.has(name)) continue;
  const manifest = path.join(modules, name, 'package.json');
  if (!fs.existsSync(manifest)) throw new Error(`${name} is not installed here (npm ci)`);
  seen.add(name);
  pending.push(...Object.keys(JSON.parse(fs.readFileSync(manifest, 'utf8')).dependencies ?? {}));
}
console.log([...seen].sort().join('\n'));
