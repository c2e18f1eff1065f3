'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

// What some tests use as an oracle or as an input and a runtime may lack
// (Node 18 lacks the first two, Windows POSIX tools, Bun the pool): the reason node:test prints
// when it skips them, or false where the runtime has it. A test that needs
// one names it in its options, so it skips with the reason instead of
// failing or passing without.
const lacks = {
  zlibCrc32: typeof zlib.crc32 !== 'function' && 'zlib.crc32 is missing in this runtime (Node.js has it from 20.15)',
  // A matrix leg names a reason of its own where making one would crash the
  // runtime itself, as Bun on arm64 does under qemu-user (its reservation
  // for the buffer fails, and it aborts).
  resizableBuffers:
    (typeof ArrayBuffer.prototype.resize !== 'function' &&
      'resizable ArrayBuffers are missing in this runtime (Node.js has them from 20)') ||
    (process.env.HWCRC_TEST_NO_RESIZABLE && `resizable ArrayBuffers: ${process.env.HWCRC_TEST_NO_RESIZABLE}`),
  // Windows: no mkfifo, gzip or script(1), no POSIX users or modes, and no
  // newline or backslash in a file name.
  posix: process.platform === 'win32' && 'needs POSIX tools and file names, which Windows lacks',
  bufferPool:
    Buffer.from('pooled?').buffer.byteLength === 7 && 'small Buffers are not cut from a shared pool in this runtime',
  // Deno's fs takes a path as UTF-8 text and replaces the bytes that are not,
  // so a file whose name is not UTF-8 can be neither made nor found by it.
  get byteFileNames() {
    if (process.platform === 'win32') return 'file names are UTF-16 on Windows, not bytes';
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-names-'));
    try {
      fs.writeFileSync(Buffer.concat([Buffer.from(`${dir}/`), Buffer.of(0x62, 0xff)]), '');
      const kept = fs.readdirSync(dir, { encoding: 'buffer' }).some((name) => name.equals(Buffer.of(0x62, 0xff)));
      return !kept && 'file names that are not UTF-8 are replaced by their UTF-8 reading in this runtime';
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },
  // The runtime matrix runs the suite from the unpacked tarball, installed in
  // a project's node_modules: what belongs to the repository (its README,
  // a build to pack) is tested from a checkout instead.
  checkout:
    path.basename(path.resolve(__dirname, '../../..')) === 'node_modules' &&
    'runs from an installed package; the repository checkout is tested on its own',
};
// The first reason among the named needs, for a test's `skip` option.
const skipUnless = (...needs) => ({ skip: needs.map((need) => lacks[need]).find(Boolean) || false });

module.exports = { lacks, skipUnless };
