'use strict';
// Runs the JavaScript test files under the given folders in this one process.
// Under user-mode emulation `node --test` cannot start its child processes
// (the build machine cannot run an arm64 executable), so the files are loaded
// here and node:test runs their tests in-process, with the same file names
// `node --test` would pick in a folder.
//   node test/arm/run-js-suite.js test/js
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const testFile = /^(?:test|test-.+|.+[.\-_]test)\.[cm]?js$/;

function collect(dir, into) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name.startsWith('.')) continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) collect(full, into);
    else if (testFile.test(entry.name)) into.push(full);
  }
  return into;
}

async function main() {
  const roots = process.argv.slice(2);
  if (roots.length === 0) throw new Error('usage: run-js-suite.js <folder>...');
  const files = roots.flatMap((root) => collect(path.resolve(root), [])).sort();
  if (files.length === 0) throw new Error(`no test files under ${roots.join(', ')}`);
  for (const file of files) {
    if (file.endsWith('.mjs')) await import(pathToFileURL(file).href);
    else require(file);
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
