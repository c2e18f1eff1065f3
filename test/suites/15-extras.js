'use strict';
// The type declarations, as a user's project sees them: the package is packed
// with `npm pack`, unpacked into a scratch project's node_modules, and the
// typed examples of test/types are compiled against it under each module
// resolution TypeScript offers (node16, bundler, node10, and bundler with the
// `browser` condition and the DOM's types for browser.mts), strict, by the
// oldest TypeScript the package supports (5.0) and by the newest. The configs
// set "types": [], so a declaration that uses Node's types must reference them
// itself; core.ts is compiled in a project with no @types/node at all. Every
// @ts-expect-error there must really be an error. (The tests of the hash
// object, combining, the command and the tarball's file list run with the
// JavaScript suite, from test/js/extras.)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { suite, run, fail, needPackages, repo } = require('../harness');

const compilers = ['typescript-5.0', 'typescript-newest'].map((name) => path.join(repo, 'node_modules', name, 'bin/tsc'));

// A project holding the unpacked package and, if asked, Node's types.
async function makeProject(project, tarball, withNodeTypes) {
  fs.mkdirSync(path.join(project, 'node_modules/@types'), { recursive: true });
  await run('tar', ['-xzf', tarball, '-C', path.join(project, 'node_modules')]);
  fs.renameSync(path.join(project, 'node_modules/package'), path.join(project, 'node_modules/hwcrc'));
  if (withNodeTypes) fs.symlinkSync(path.join(repo, 'node_modules/@types/node'), path.join(project, 'node_modules/@types/node'));
  fs.writeFileSync(path.join(project, 'package.json'), '{ "name": "typed-example", "private": true }\n');
  const types = path.join(repo, 'test/types');
  for (const name of fs.readdirSync(types)) {
    if (/\.m?ts$/.test(name) || /^tsconfig.*\.json$/.test(name)) fs.copyFileSync(path.join(types, name), path.join(project, name));
  }
}

suite('15-extras', async () => {
  needPackages('typescript-5.0', 'typescript-newest', '@types/node');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-types-'));
  try {
    await run('npm', ['pack', '--ignore-scripts', '--silent', '--pack-destination', scratch], { capture: true });
    const tarballs = fs.readdirSync(scratch).filter((name) => /^hwcrc-.*\.tgz$/.test(name));
    if (tarballs.length !== 1) fail(`npm pack left ${tarballs.length} tarballs`);
    const tarball = path.join(scratch, tarballs[0]);
    const typed = path.join(scratch, 'typed');
    const bare = path.join(scratch, 'bare');
    await makeProject(typed, tarball, true);
    await makeProject(bare, tarball, false);

    for (const tsc of compilers) {
      const version = (await run(process.execPath, [tsc, '--version'], { capture: true })).stdout.trim();
      let configs = ['tsconfig.json', 'tsconfig.bundler.json', 'tsconfig.node10.json'];
      // TypeScript 7 removed node10 resolution (its users are on 6 or older).
      const major = /^Version (\d+)/.exec(version);
      if (major && Number(major[1]) >= 7) {
        configs = ['tsconfig.json', 'tsconfig.bundler.json'];
        console.log(`types: node10 resolution does not exist in ${version}; checked under the older compiler`);
      }
      configs.push('tsconfig.browser.json');
      for (const config of configs) {
        await run(process.execPath, [tsc, '-p', config], { cwd: typed, name: `tsc -p ${config} (${version})` });
        console.log(`types: ${config} passed under ${version}`);
      }
      await run(process.execPath, [tsc, '-p', 'tsconfig.core.json'], { cwd: bare, name: `tsc -p tsconfig.core.json (${version})` });
      console.log(`types: tsconfig.core.json (no @types/node) passed under ${version}`);
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
