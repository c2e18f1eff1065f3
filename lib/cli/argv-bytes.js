'use strict';
// Command-line arguments as byte strings (one character a byte). Node decodes
// every argument as UTF-8 and puts U+FFFD where the bytes are not UTF-8, so a
// file name such as 'bad\xff\xfe' would name another file. Linux keeps the
// bytes in /proc/self/cmdline; where they cannot be had, the argument is
// marked, so that the command can say why such a file is not found.

const fs = require('node:fs');

function processArguments() {
  try {
    const entries = fs.readFileSync('/proc/self/cmdline', 'latin1').split('\0');
    if (entries[entries.length - 1] === '') entries.pop();
    return entries;
  } catch {
    return null;
  }
}

// Printable ASCII, most arguments, is its own bytes.
const utf8Bytes = (text) => (/[^ -~]/.test(text) ? Buffer.from(text, 'utf8').toString('latin1') : text);

// `args` are the arguments that follow the script. Gives { args, lossy },
// `args` as byte strings and `lossy` the set of those whose bytes were lost.
function argumentBytes(args) {
  const out = args.map(utf8Bytes);
  const lossy = new Set();
  if (!args.some((arg) => arg.includes('\uFFFD'))) return { args: out, lossy };
  // The process's own arguments end with these, whatever came before.
  const raw = process.platform === 'linux' ? processArguments() : null;
  const tail = raw && raw.length >= args.length ? raw.slice(raw.length - args.length) : null;
  args.forEach((arg, i) => {
    if (!arg.includes('\uFFFD')) return;
    if (tail && Buffer.from(tail[i], 'latin1').toString('utf8') === arg) out[i] = tail[i];
    else lossy.add(out[i]);
  });
  return { args: out, lossy };
}

module.exports = { argumentBytes };
