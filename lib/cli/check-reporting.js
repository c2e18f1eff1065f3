'use strict';
// How much --check tells: as in sha256sum, --quiet, --status and --warn each
// set the whole of it, so the last of them given counts and the others are
// undone. The options read by the parser say only which were given; their
// order is read here, from the arguments themselves.

const MODES = { __proto__: null, '--quiet': 'quiet', '--status': 'status', '--warn': 'warn' };
const SHORT_MODES = { __proto__: null, w: 'warn' };
// The options that take a value: a short one takes the rest of its cluster
// (-acrc32c) or the next argument; a long one the next argument unless it
// has '='.
const LONG_WITH_VALUE = new Set(['--algorithm', '--format']);
const SHORT_WITH_VALUE = new Set(['a', 'f']);

// { quiet, status, warn } with only the last one given true, or null when
// none is given.
function checkReporting(args) {
  let mode = null;
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--') break;
    if (arg.length < 2 || arg[0] !== '-') continue;
    if (arg[1] === '-') {
      if (arg in MODES) mode = MODES[arg];
      else if (LONG_WITH_VALUE.has(arg)) i++;
      continue;
    }
    for (let k = 1; k < arg.length; k++) {
      if (arg[k] in SHORT_MODES) mode = SHORT_MODES[arg[k]];
      else if (SHORT_WITH_VALUE.has(arg[k])) {
        if (k === arg.length - 1) i++;
        break;
      }
    }
  }
  return mode === null ? null : { quiet: mode === 'quiet', status: mode === 'status', warn: mode === 'warn' };
}

module.exports = { checkReporting };
