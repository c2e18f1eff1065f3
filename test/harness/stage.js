'use strict';
// The package as a user's project gets it: the tarball (npm pack of this
// checkout, or the main tarball of a release folder) in a fresh project's
// node_modules, unpacked the way a package manager unpacks it or installed by
// npm itself, with its runtime dependencies, platform packages beside it and,
// where a suite runs the JavaScript suite against the installed copy, the
// tests inside it (so `require('../..')` and `require('hwcrc')` are the
// packed files).
const fs = require('node:fs');
const path = require('node:path');
const { repo, run, fail, locked } = require('./suite');
const { build } = require('./build');

const modules = path.join(repo, 'node_modules');
const manifest = () => JSON.parse(fs.readFileSync(path.join(repo, 'package.json'), 'utf8'));

// The named packages and everything they depend on, as installed in this
// repository's node_modules, sorted.
function dependencyClosure(names) {
  const seen = new Set();
  const pending = [...names];
  while (pending.length) {
    const name = pending.pop();
    if (seen.has(name)) continue;
    const file = path.join(modules, name, 'package.json');
    if (!fs.existsSync(file)) fail(`${name} is missing (npm ci)`);
    seen.add(name);
    pending.push(...Object.keys(JSON.parse(fs.readFileSync(file, 'utf8')).dependencies ?? {}));
  }
  return [...seen].sort();
}

// The main package's runtime dependencies, named.
const runtimeDependencies = () => Object.keys(manifest().dependencies ?? {});

// Copies platform packages into MODULES, as a package manager installs them
// beside the package: each the folder the prebuild made, npm/<name>/, its
// manifest beside its binary. NAMES: 'all' or names of
// lib/backend/platforms.js rows.
function writePlatformPackages(into, names) {
  const { ARTIFACTS } = require(build.scripts.artifacts);
  const chosen = names === 'all' ? ARTIFACTS : ARTIFACTS.filter((a) => names.includes(a.name));
  for (const { row, out: binary } of chosen) {
    if (!fs.existsSync(path.join(repo, binary))) fail(`no binary for ${row.package} (npm run prebuilds)`);
    const out = path.join(into, row.package);
    fs.rmSync(out, { recursive: true, force: true });
    fs.cpSync(path.join(repo, path.dirname(binary)), out, { recursive: true });
  }
  return chosen.map((a) => a.row.package);
}

// npm pack of this checkout into DIR; its prepack (the WebAssembly build)
// under the host build's lock unless scripts are off. Returns the tarball.
async function packCheckout(dir, { scripts = true } = {}) {
  fs.mkdirSync(dir, { recursive: true });
  const args = ['pack', '--pack-destination', dir, '--silent', ...(scripts ? [] : ['--ignore-scripts'])];
  const pack = () => run('npm', args, { capture: true, name: 'npm pack' });
  const { stdout } = scripts ? await locked('host', pack) : await pack();
  const tarball = path.join(dir, stdout.trim().split('\n').pop());
  if (!fs.existsSync(tarball)) fail('npm pack made no tarball');
  return tarball;
}

// Unpacks a package tarball as the folder INTO.
async function unpack(tarball, into) {
  fs.rmSync(into, { recursive: true, force: true });
  fs.mkdirSync(into, { recursive: true });
  await run('tar', ['-xzf', tarball, '-C', into, '--strip-components=1'], { name: `unpacking ${path.basename(tarball)}` });
}

// Stages the project DIR (emptied first) and returns its folders:
//   { dir, modules, package, tarball }
// Options:
//   tarball       a package tarball to stage; by default npm pack of this checkout
//   packScripts   false: npm pack without the prepack step
//   release       a pack:release folder: its main tarball is staged, and
//                 `platforms` names come from it
//   platforms     'all' (every row, from npm/ or the prebuilt binaries) or
//                 row names (linux-x64, ...)
//   dependencies  true: the runtime dependencies' closure copied from this
//                 repository's node_modules (what an offline install finds)
//   devPackages   more packages (and theirs) copied the same way: fast-check
//   install       how the tarball goes in: 'unpack' (default), or npm's own
//                 install: { command: [npm...], args: [flags], env, log }
//   tests         folders of this checkout copied into the package (test/js,
//                 test/hosts, ...); the harness's file list and test/shared (the
//                 bitwise reference and the seeded stream) come along, and
//                 with test/js the parser and bar the command's own are
//                 held to (commander, cli-progress)
//   name          the project's name
async function stagePackage(dir, options = {}) {
  const { release, platforms, dependencies = false, devPackages = [], install = 'unpack', tests = [] } = options;
  fs.rmSync(dir, { recursive: true, force: true });
  const project = path.join(dir, 'project');
  const into = path.join(project, 'node_modules');
  fs.mkdirSync(into, { recursive: true });
  fs.writeFileSync(path.join(project, 'package.json'),
    `${JSON.stringify({ name: options.name || 'user-project', private: true })}\n`);
  let tarball = options.tarball;
  if (!tarball && release) tarball = path.join(release, `hwcrc-${manifest().version}.tgz`);
  if (!tarball) tarball = await packCheckout(dir, { scripts: options.packScripts !== false });
  if (!fs.existsSync(tarball)) fail(`no tarball ${tarball}`);

  const suitePackages = tests.includes('test/js') ? ['commander', 'cli-progress'] : [];
  const copied = dependencyClosure([...(dependencies ? runtimeDependencies() : []), ...devPackages, ...suitePackages]);
  for (const name of copied) fs.cpSync(path.join(modules, name), path.join(into, name), { recursive: true, verbatimSymlinks: true });

  const pkg = path.join(into, 'hwcrc');
  if (install === 'unpack') {
    await unpack(tarball, pkg);
  } else {
    await run(install.command[0], [...install.command.slice(1), 'install', ...(install.args || []), tarball], {
      cwd: project, env: install.env, log: install.log || path.join(dir, 'install.log'), name: 'npm install of the package',
    });
  }
  if (platforms && release) {
    const { version } = manifest();
    for (const name of platforms) {
      await unpack(path.join(release, `hwcrc-${name}-${version}.tgz`), path.join(into, '@hwcrc', name));
    }
  } else if (platforms) {
    writePlatformPackages(into, platforms);
  }
  if (tests.length) {
    for (const folder of [...tests, 'test/harness', 'test/shared']) {
      fs.cpSync(path.join(repo, folder), path.join(pkg, folder), { recursive: true });
    }
  }
  return { dir, project, modules: into, package: pkg, tarball };
}

// The prebuilt binaries of every platform package, built only if one is
// missing (the release packing refuses without them).
async function prebuildsIfMissing({ step } = {}) {
  const { ARTIFACTS } = require(build.scripts.artifacts);
  const missing = ARTIFACTS.find((a) => !fs.existsSync(path.join(repo, a.out)));
  if (!missing) return;
  if (step) step(`prebuilt binaries (missing: ${missing.out})`);
  await build.prebuilds({ log: path.join(repo, 'build/prebuild.log') });
}

// npm run pack:release into OUT: the main tarball and one per platform. Its
// prepack rebuilds wasm/, under the host build's lock.
async function packRelease(out, { log = `${out}.log`, cwd = repo } = {}) {
  await locked('host', () => run(process.execPath, [build.scripts.packRelease, '--out', out], { cwd, log, name: 'pack:release' }));
  return out;
}

// The commands a suite starts from the checkout load its package entry,
// which finds an emulated machine's binary where an install there puts it:
// the platform package in node_modules, here a link to its folder in npm/.
// Returns what removes the link again (nothing, if it was there before).
function linkPlatformPackage(name) {
  const link = path.join(repo, 'node_modules/@hwcrc', name);
  if (fs.existsSync(link)) return () => {};
  fs.mkdirSync(path.dirname(link), { recursive: true });
  fs.symlinkSync(`../../npm/${name}`, link);
  return () => fs.rmSync(link, { force: true });
}

module.exports = { stagePackage, linkPlatformPackage, prebuildsIfMissing, packRelease, packCheckout, unpack, dependencyClosure, runtimeDependencies, writePlatformPackages };
