'use strict';
// The ways a call can go, for the suites that must hold on each: the module
// under test as users get it; the JavaScript short path for every length;
// and the backend alone, with no JavaScript in front. Under HWCRC_ADDON the
// module under test is that binary, and "as users get it" is the entry's
// wrapping of it, with the limits the entry uses for the native backend.
const addon = require('./addon');
const { withShortInputs, LIMITS } = require('../../lib/short-input.js');
const { longStrings } = require('../../lib/long-strings.js');

const backend = process.env.HWCRC_ADDON ? addon : require('../../lib/backend/select.js').selected().exports;
const name = process.env.HWCRC_ADDON ? 'native' : require('../../lib/backend/select.js').selected().info.name;

const paths = [
  ['as users get it', process.env.HWCRC_ADDON ? withShortInputs(addon, LIMITS.native, longStrings) : addon],
  ['JavaScript for every length', withShortInputs(backend, { bytes: Infinity, string: Infinity })],
  [`the ${name} backend alone`, backend],
];

module.exports = { paths, limits: LIMITS[name], backend };
