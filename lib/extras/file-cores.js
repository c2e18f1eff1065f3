'use strict';
// The processors this process may run on. os.availableParallelism() counts
// the affinity mask (sched_getaffinity: taskset, cgroups' cpusets); a
// Node.js without it reads the mask from /proc/self/status on Linux.
const os = require('node:os');

let cores = 0;

function fromStatus() {
  let count = os.cpus().length;
  if (process.platform !== 'linux') return count;
  try {
    const status = require('node:fs').readFileSync('/proc/self/status', 'latin1');
    const list = /^Cpus_allowed_list:\s*(\S+)/m.exec(status);
    if (list) {
      let allowed = 0;
      for (const range of list[1].split(',')) {
        const [low, high = low] = range.split('-').map(Number);
        allowed += high - low + 1;
      }
      if (allowed > 0) count = Math.min(count, allowed);
    }
  } catch {
    // No /proc: the count of processors stands.
  }
  return count;
}

function usableCores() {
  if (cores === 0) {
    const count = typeof os.availableParallelism === 'function' ? os.availableParallelism() : fromStatus();
    cores = Math.max(1, count || 1);
  }
  return cores;
}

module.exports = { usableCores };
