#!/usr/bin/env node
'use strict';
// Runs every test suite, each as its own process, in name order: the suites
// in test/suites/*.js and any shell suite still in scripts/test.d/*.sh. A
// suite that needs a tool this machine lacks says so and fails, so a missing
// install step shows up instead of passing quietly.
//   HWCRC_SUITES=10-js,20-native   only the suites of these names
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { repo } = require('./suite');

function list(folder, extension) {
  const dir = path.join(repo, folder);
  if (!fs.existsSync(dir)) return [];
  return fs
    .readdirSync(dir)
    .filter((name) => name.endsWith(extension))
    .map((name) => ({ name: path.basename(name, extension), file: `${folder}/${name}`, extension }));
}

let suites = [...list('test/suites', '.js'), ...list('scripts/test.d', '.sh')].sort((a, b) =>
  a.name < b.name ? -1 : a.name > b.name ? 1 : a.extension < b.extension ? -1 : 1,
);

const only = (process.env.HWCRC_SUITES || '').split(',').map((s) => s.trim()).filter(Boolean);
if (only.length) {
  const unknown = only.filter((name) => !suites.some((s) => s.name === name));
  if (unknown.length) {
    console.error(`no such suite: ${unknown.join(', ')}`);
    process.exit(2);
  }
  suites = suites.filter((s) => only.includes(s.name));
}

const failed = [];
for (const suite of suites) {
  let result;
  if (suite.extension === '.js') {
    result = spawnSync(process.execPath, [suite.file], { cwd: repo, stdio: 'inherit' });
  } else {
    console.log(`==> ${suite.file}`);
    result = spawnSync('bash', [suite.file], { cwd: repo, stdio: 'inherit' });
  }
  if (result.error || result.status !== 0) failed.push(suite.file);
}
if (failed.length) {
  console.error(`FAILED suites: ${failed.join(' ')}`);
  process.exit(1);
}
console.log('all suites passed');
