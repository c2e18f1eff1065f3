#!/usr/bin/env node
'use strict';
// `hwcrc --help` for usage. The work is in lib/cli.js.

const { main } = require('../lib/cli.js');

// A reader that went away (`hwcrc * | head -1`) is not an error of ours.
process.stdout.on('error', (err) => {
  if (err.code === 'EPIPE') process.exit(process.exitCode || 0);
  throw err;
});

main(process.argv.slice(2)).then(
  (status) => {
    process.exitCode = status;
  },
  (err) => {
    // Only a fault of hwcrc itself gets here, never a user's mistake.
    process.stderr.write(`hwcrc: internal error: ${err && err.stack ? err.stack : err}\n`);
    process.exitCode = 70;
  },
);
