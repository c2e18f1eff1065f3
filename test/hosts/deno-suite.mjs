// The JavaScript suite under Deno, as a Deno user loads the package: with
// createRequire, from a script started by `deno test -A`. node:test then runs
// the test files in this one process (run-js-suite.js loads them).
//   deno test -A test/hosts/deno-suite.mjs
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
// Deno runs the tests once this module has finished, and refuses any test
// registered after that: every file is loaded first.
await require('./run-js-suite.js');
