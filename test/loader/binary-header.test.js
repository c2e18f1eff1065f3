'use strict';
// The header check on its own, over real files of each format: Linux ELF
// shared objects (the prebuilt binaries) and a Windows DLL and executable
// made with MinGW-w64, whole, cut short, and judged for the wrong platform
// or architecture.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { prebuilt, folder } = require('./fixture.js');
const { checkBinary } = require('../../lib/backend/binary-header.js');

const mingw = 'x86_64-w64-mingw32-gcc';
const dir = folder();
const source = path.join(dir, 'tiny.c');
fs.writeFileSync(source, '__declspec(dllexport) int tiny(void) { return 1; }\nint main(void) { return 0; }\n');
function mingwBuild(out, ...flags) {
  const built = spawnSync(mingw, ['-O2', ...flags, source, '-o', path.join(dir, out)], { encoding: 'utf8' });
  if (built.error) throw new Error(`${mingw} is missing (scripts/setup-system.sh installs it): ${built.error.message}`);
  assert.strictEqual(built.status, 0, built.stderr);
  return path.join(dir, out);
}
const dll = mingwBuild('tiny.dll', '-shared');
const strippedDll = mingwBuild('tiny-stripped.dll', '-shared', '-s');
const exe = mingwBuild('tiny.exe');

// Copies of `file` cut at a spread of sizes, from inside the first header
// to one byte short.
function cuts(file) {
  const bytes = fs.readFileSync(file);
  return [0, 1, 3, 40, 63, 64, 100, 300, 1024, bytes.length >> 1, bytes.length - 1].map((size) => {
    const cut = path.join(folder(), `cut-${size}${path.extname(file)}`);
    fs.writeFileSync(cut, bytes.subarray(0, size));
    return cut;
  });
}

test('whole files of the right platform and architecture pass', () => {
  assert.strictEqual(checkBinary(prebuilt.x64Glibc, 'linux', 'x64'), null);
  assert.strictEqual(checkBinary(prebuilt.arm64Glibc, 'linux', 'arm64'), null);
  assert.strictEqual(checkBinary(dll, 'win32', 'x64'), null);
  assert.strictEqual(checkBinary(strippedDll, 'win32', 'x64'), null);
});

test('files for another platform or architecture, or of another kind, are refused with a reason', () => {
  // A DOS header whose PE header offset points at no PE signature.
  const text = path.join(folder(), 'dos.node');
  const dos = Buffer.alloc(128);
  dos.write('MZ');
  dos.writeUInt32LE(64, 0x3c);
  fs.writeFileSync(text, dos);
  const cases = [
    [prebuilt.arm64Glibc, 'linux', 'x64', 'built for arm64, not x64'],
    [prebuilt.x64Glibc, 'linux', 'arm64', 'built for x64, not arm64'],
    [prebuilt.x64Glibc, 'linux', 'ia32', 'built for x64, not ia32'],
    [prebuilt.x64Glibc, 'win32', 'x64', 'an ELF file, not a Windows DLL'],
    [dll, 'linux', 'x64', 'a Windows DLL, not an ELF shared object'],
    [dll, 'win32', 'arm64', 'built for x64, not arm64'],
    [exe, 'win32', 'x64', 'a Windows executable, not a DLL'],
    [text, 'win32', 'x64', 'not a Windows DLL'],
    [path.join(dir, 'missing.node'), 'linux', 'x64', 'not found'],
    [dir, 'linux', 'x64', 'a directory, not a regular file'],
  ];
  for (const [file, platform, arch, reason] of cases) {
    assert.strictEqual(checkBinary(file, platform, arch), reason, `${file} on ${platform}-${arch}`);
  }
});

test('a file cut short anywhere is refused as truncated, never passed to the loader', () => {
  for (const [file, platform] of [[prebuilt.x64Glibc, 'linux'], [dll, 'win32'], [strippedDll, 'win32']]) {
    for (const cut of cuts(file)) {
      const size = fs.statSync(cut).size;
      assert.match(checkBinary(cut, platform, 'x64') ?? 'passed', new RegExp(`^truncated: its headers need \\d+ bytes, the file has ${size}$`),
        `${path.basename(file)} cut to ${size} bytes`);
    }
  }
});
