#!/usr/bin/env node
'use strict';
// The JavaScript suite under node --test: `npm run test:js`, and the suites
// that run it on one backend or against one build. Extra arguments go to
// node --test before the files.
//   node test/harness/js.js [node --test options]
const { spawnSync } = require('node:child_process');
const { repo } = require('./suite');
const { suiteFiles } = require('./suite-files');

const result = spawnSync(process.execPath, ['--test', ...process.argv.slice(2), ...suiteFiles()], {
  cwd: repo,
  stdio: 'inherit',
});
if (result.error) throw result.error;
if (result.signal) process.kill(process.pid, result.signal);
process.exit(result.status);
