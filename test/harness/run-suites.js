#!/usr/bin/env node
'use strict';
// Runs every test suite of test/suites/, each as its own process, in name
// order. A suite that needs a tool this machine lacks says so and fails, so a missing
// install step shows up instead of passing quietly.
//   HWCRC_SUITES=10-js,20-native   only the suites of these names
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { repo } = require('./suite');

let suites = fs
  .readdirSync(path.join(repo, 'test/suites'))
  .filter((name) => name.endsWith('.js'))
  .sort()
  .map((name) => ({ name: path.basename(name, '.js'), file: `test/suites/${name}` }));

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
  const result = spawnSync(process.execPath, [suite.file], { cwd: repo, stdio: 'inherit' });
  if (result.error || result.status !== 0) failed.push(suite.file);
}
if (failed.length) {
  console.error(`FAILED suites: ${failed.join(' ')}`);
  process.exit(1);
}
console.log('all suites passed');
