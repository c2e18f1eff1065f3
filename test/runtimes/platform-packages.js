'use strict';
// Writes the platform packages (one per row of lib/backend/platforms.js) into a
// staged project's node_modules, as a package manager installs them beside
// the package: the release packing's npm/<name>/ where it made one, else a
// package made here from the prebuilt binary of that row.
//   node test/runtimes/platform-packages.js STAGE/node_modules
const fs = require('node:fs');
const path = require('node:path');
const { PLATFORMS, BINARY } = require('../../lib/backend/platforms.js');
const { ARTIFACTS } = require('../../release/artifacts.js');

const root = path.resolve(__dirname, '../..');
const modules = path.resolve(process.argv[2]);
const { version } = require(path.join(root, 'package.json'));
for (const row of PLATFORMS) {
  const out = path.join(modules, row.package);
  fs.rmSync(out, { recursive: true, force: true });
  const packed = path.join(root, 'npm', row.name);
  if (fs.existsSync(path.join(packed, BINARY))) {
    fs.cpSync(packed, out, { recursive: true });
    continue;
  }
  const artifact = ARTIFACTS.find((a) => a.name === row.name);
  if (!artifact || !fs.existsSync(path.join(root, artifact.out))) throw new Error(`no binary for ${row.package} (npm run prebuilds)`);
  fs.mkdirSync(out, { recursive: true });
  const manifest = { name: row.package, version, os: [row.os], cpu: [row.cpu], ...(row.libc ? { libc: [row.libc] } : {}) };
  fs.writeFileSync(path.join(out, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  fs.copyFileSync(path.join(root, artifact.out), path.join(out, BINARY));
}
console.log(PLATFORMS.map((row) => row.package).join(' '));
