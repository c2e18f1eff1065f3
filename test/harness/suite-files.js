'use strict';
// The JavaScript suite's files: every *.test.js and *.test.mjs under test/js,
// sorted, relative to the root they were listed from. Every runner of the
// suite (node --test on the host, a staged copy under an emulator or another
// runtime) takes its list from here.
const fs = require('node:fs');
const path = require('node:path');
const { repo } = require('./suite');

const testFile = /\.test\.m?js$/;

function suiteFiles(root = repo) {
  const found = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(root, relative), { withFileTypes: true })) {
      if (entry.name === 'node_modules' || entry.name.startsWith('.')) continue;
      const child = `${relative}/${entry.name}`;
      if (entry.isDirectory()) walk(child);
      else if (testFile.test(entry.name)) found.push(child);
    }
  };
  walk('test/js');
  return found.sort();
}

module.exports = { suiteFiles };
