'use strict';
// Every runtime the tests run, at an exact version: the cache in
// build/runtimes/ is keyed by them, and a new release changes nothing until
// it is named here. A new Node.js line is one more string in `node`.
module.exports = {
  // Node.js for Linux x64: the runtime matrix runs the suite on each.
  node: ['18.20.8', '20.20.2', '22.24.0', '24.24.0', '26.15.1'],
  // Node.js for Linux arm64, under qemu-aarch64.
  nodeArm64: ['20.20.2', '24.24.0'],
  // Node.js for Windows x64, under Wine; the first one is also the host of
  // the renamed app.exe.
  nodeWin: ['20.20.2', '22.24.0'],
  // Node.js for armv7l, s390x and ppc64le: the last line built for all three
  // with the C libraries Debian's cross packages carry.
  nodeOtherCpus: '20.11.0',
  // The npm that Node.js 20.11.0 comes with, run by the emulated Node.js.
  npmOtherCpus: '10.2.4',
  bun: '1.5.0',
  deno: '2.9.6',
};

// The newest pinned Node.js of a major line.
module.exports.nodeMajor = (major) => {
  const found = module.exports.node.filter((v) => v.split('.')[0] === String(major)).pop();
  if (!found) throw new Error(`test/harness/pins.js pins no Node.js ${major}`);
  return found;
};
