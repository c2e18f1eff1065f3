'use strict';
// One field of the first processor in /proc/cpuinfo ('cpu family', 'model',
// 'model name', 'cpu MHz'), or undefined where there is no such file or
// field (not Linux): the benchmarks name the CPU each figure comes from.
const fs = require('node:fs');

let text;
function cpuField(name) {
  if (text === undefined) {
    try {
      text = fs.readFileSync('/proc/cpuinfo', 'utf8');
    } catch {
      text = '';
    }
  }
  return new RegExp(`^${name}\\s*:\\s*(.*)$`, 'm').exec(text)?.[1];
}

module.exports = { cpuField };
