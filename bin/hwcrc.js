#!/usr/bin/env node
'use strict';
// `hwcrc --help` for usage. The work is in lib/cli/main.js, which writes to the
// descriptors itself and turns every write failure into its exit status.

const { main } = require('../lib/cli/main.js');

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
