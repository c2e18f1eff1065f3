'use strict';
// The release installed from a registry, as users install it: every tarball
// of npm run pack:release published to a local verdaccio (127.0.0.1, empty
// storage, no uplink), then hwcrc installed from it alone with npm, pnpm,
// Yarn 1 and Yarn 4 (node-modules and PnP): no approval step, one platform
// package (this machine's), the native module loaded from it; npm for
// another platform (--os/--cpu/--libc) gets that platform's package, and
// --omit=optional runs on WebAssembly; a library install is hwcrc and the
// platform package alone, and Yarn's PnP keeps hwcrc zipped; npx hwcrc-build
// fetches @hwcrc/source (and node-api-headers) from the registry and builds.
// A registry that cannot start, or an install that reaches for the network,
// fails (test/registry/registry.test.js). Prints each tarball's packed size,
// the packages of a library install with their unpacked sizes, and the size
// of a fresh node_modules.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { suite, step, run, needTools, needPackages } = require('../harness');
const { prebuildsIfMissing, packRelease } = require('../harness/stage');

for (const name of ['HWCRC_BINARY', 'HWCRC_BACKEND', 'HWCRC_ADDON']) delete process.env[name];

suite('76-registry', async () => {
  needTools('node', 'npm', 'tar', 'du', 'cmake');
  needPackages('verdaccio', 'pnpm', 'yarn', '@yarnpkg/cli-dist');
  await prebuildsIfMissing({ step });
  const release = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-release-'));
  try {
    step('npm run pack:release');
    await packRelease(release);
    step('installs from the registry');
    await run(process.execPath, ['--test', 'test/registry/'], { env: { HWCRC_RELEASE: release } });
  } finally {
    fs.rmSync(release, { recursive: true, force: true });
    fs.rmSync(`${release}.log`, { force: true });
  }
});
