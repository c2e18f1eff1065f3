#!/usr/bin/env node
'use strict';
// Builds the native module from source, on purpose: no install step runs it.
// The result, build/Release/hwcrc.node in this package, is where the loader
// looks for a local build. USAGE below says what it takes.
//
// The sources are not in this package (a library install carries no C++):
// they are @hwcrc/source at this package's own version, taken from, in order,
// --source DIR, this folder itself when it is a checkout of the repository,
// the project (installed beside hwcrc: the way to build offline), an earlier
// fetch in build/source/, or else fetched now with npm pack, which follows
// the project's npm configuration (registry, cache, offline), with the
// node-api-headers it depends on, into build/source/.
// Every outcome is said in a line or two, naming what asked for the build,
// what was tried and how the build ended. The exit status is 0 only when the
// package ends with a binary that loads.
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const fs = require('node:fs');

const root = path.resolve(__dirname, '..');
const built = path.join(root, 'build', 'Release', 'hwcrc.node');
const say = (line) => console.error(`hwcrc-build: ${line}`);
const SOURCE = '@hwcrc/source';
const { version } = require('../package.json');

const USAGE = `Usage: hwcrc-build [--if-needed] [--source DIR]

Builds hwcrc's native module from source into
${built}
and checks that it loads. It needs CMake 3.20 or later and a C/C++ compiler
with C++20.

Options:
  --if-needed   build only if no binary loads here already (unless
                HWCRC_BUILD_FROM_SOURCE=1 or npm_config_build_from_source=true)
  --source DIR  build from DIR: an unpacked ${SOURCE}@${version}
  -h, --help    show this help

The sources are the package ${SOURCE}@${version}: installed in the project
(npm install ${SOURCE}@${version} node-api-headers, the way to build offline),
or else fetched with npm when this runs, into hwcrc's build/source/.
`;

class Refusal extends Error {}

function readManifest(dir) {
  try {
    return JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  } catch {
    return null;
  }
}

// npm (the one that runs this command, if npm does; pnpm's and Yarn's pack
// take no package name), in the folder it was run in, so that the project's
// .npmrc counts.
function npm(args, cwd = process.cwd()) {
  const [command, first] = /(^|[\\/])npm-cli\.js$/.test(process.env.npm_execpath ?? '')
    ? [process.execPath, [process.env.npm_execpath]]
    : ['npm', []];
  return spawnSync(command, [...first, ...args], { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], shell: command === 'npm' && process.platform === 'win32' });
}

// The tarball of `wanted` (name@version or name@range) from the registry,
// unpacked into `into`.
function fetchPackage(wanted, packs, into) {
  const packed = npm(['pack', wanted, '--json', '--pack-destination', packs]);
  let filename;
  try {
    [{ filename }] = JSON.parse(packed.stdout);
  } catch {
    const why = packed.error?.message ?? (packed.stderr.trim().split('\n').filter(Boolean).pop() || `exit status ${packed.status}`);
    throw new Refusal(`cannot fetch ${wanted} with npm: ${why}`);
  }
  fs.mkdirSync(into, { recursive: true });
  const tar = spawnSync('tar', ['-xzf', path.join(packs, path.basename(filename)), '-C', into, '--strip-components=1'], { encoding: 'utf8' });
  if (tar.status !== 0) throw new Refusal(`cannot unpack ${filename}: ${tar.error?.message ?? tar.stderr.trim()}`);
}

// A folder holds a build's sources when it has the CMake project and the
// Node-API headers resolve from it.
function usable(dir) {
  if (!fs.existsSync(path.join(dir, 'CMakeLists.txt'))) return false;
  try {
    require.resolve('node-api-headers', { paths: [dir] });
    return true;
  } catch {
    return false;
  }
}

// The source package of this version as { dir, from }, or a Refusal.
function findSource(given) {
  const ofThisVersion = (dir, from) => {
    const pkg = readManifest(dir);
    if (pkg?.name === SOURCE && pkg.version !== version) {
      throw new Refusal(`${dir} holds ${SOURCE} ${pkg.version}, not ${version}, the version of this hwcrc; install ${SOURCE}@${version}`);
    }
    if (!usable(dir)) throw new Refusal(`${dir} (${from}) holds no CMakeLists.txt, or node-api-headers does not resolve from it; install ${SOURCE}@${version} node-api-headers there`);
    return { dir, from };
  };
  if (given) return ofThisVersion(path.resolve(given), '--source');
  if (fs.existsSync(path.join(root, 'CMakeLists.txt'))) return ofThisVersion(root, 'a checkout of the repository');
  for (const base of [process.cwd(), root]) {
    let manifest;
    try {
      manifest = require.resolve(`${SOURCE}/package.json`, { paths: [base] });
    } catch {
      continue;
    }
    return ofThisVersion(path.dirname(manifest), 'installed in the project');
  }
  const dir = path.join(root, 'build', 'source');
  if (readManifest(dir)?.version === version && usable(dir)) return { dir, from: 'fetched before' };
  say(`fetching ${SOURCE}@${version} and its node-api-headers with npm (offline: npm install ${SOURCE}@${version} node-api-headers in the project first)`);
  const packs = path.join(root, 'build', 'source-packs');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(packs, { recursive: true, force: true });
  fs.mkdirSync(packs, { recursive: true });
  try {
    fetchPackage(`${SOURCE}@${version}`, packs, dir);
    const pkg = readManifest(dir);
    if (pkg?.name !== SOURCE || pkg.version !== version) throw new Refusal(`npm gave ${pkg?.name}@${pkg?.version} for ${SOURCE}@${version}`);
    for (const [name, range] of Object.entries(pkg.dependencies ?? {})) fetchPackage(`${name}@${range}`, packs, path.join(dir, 'node_modules', name));
  } finally {
    fs.rmSync(packs, { recursive: true, force: true });
  }
  return ofThisVersion(dir, 'fetched now');
}

// The variable (as it was set) that asks for a build whatever is there.
function askedBy(env) {
  if (env.HWCRC_BUILD_FROM_SOURCE === '1') return 'HWCRC_BUILD_FROM_SOURCE=1';
  if (env.npm_config_build_from_source === 'true') return 'npm_config_build_from_source=true';
  return null;
}

// What the loader would do here: null when a binary loads, otherwise the
// files it tried, each with the reason it refused it.
function loaderRefusal() {
  const { loadNative } = require('../lib/backend/native.js');
  try {
    loadNative();
    return null;
  } catch (error) {
    if (error.code !== 'HWCRC_NO_BINARY') throw error;
    return error.tried ?? [];
  }
}

const listed = (tried) => tried.map(({ file, reason }) => `\n  ${file}: ${reason}`).join('');

// This file itself, not the loader's search (which HWCRC_BINARY would
// redirect): its headers, then loaded, then its two functions at their
// check values.
function builtRefusal() {
  const { checkBinary } = require('../lib/backend/binary-header.js');
  const refused = checkBinary(built);
  if (refused) return refused;
  const module = { exports: {} };
  try {
    process.dlopen(module, built);
  } catch (error) {
    return `does not load: ${error.message}`;
  }
  const { crc32, crc32c } = module.exports;
  if (typeof crc32 !== 'function' || typeof crc32c !== 'function') return 'does not export crc32 and crc32c';
  if (crc32('123456789') !== 0xcbf43926 || crc32c('123456789') !== 0xe3069283) return 'gives wrong check values';
  return null;
}

// The options, or the exit status of a run that ends here.
function options(argv) {
  const opts = { ifNeeded: false, source: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--help' || arg === '-h') {
      process.stdout.write(USAGE);
      return 0;
    }
    if (arg === '--if-needed') opts.ifNeeded = true;
    else if (arg === '--source' && i + 1 < argv.length) opts.source = argv[++i];
    else if (arg.startsWith('--source=')) opts.source = arg.slice('--source='.length);
    else {
      say(`${arg === '--source' ? 'option --source needs a folder' : `unknown option ${arg}`}; usage: hwcrc-build [--if-needed] [--source DIR] (hwcrc-build --help)`);
      return 2;
    }
  }
  return opts;
}

function main(argv) {
  const opts = options(argv);
  if (typeof opts === 'number') return opts;
  const { ifNeeded } = opts;
  const named = process.env.HWCRC_BINARY;
  let why = 'hwcrc-build was run';
  if (ifNeeded) {
    const asked = askedBy(process.env);
    if (asked) {
      why = `${asked} asks for it`;
    } else {
      const tried = loaderRefusal();
      if (!tried) {
        say(named ? `nothing to build: HWCRC_BINARY names ${named}, which loads` : 'nothing to build: a binary loads here');
        return 0;
      }
      if (named) {
        // The loader takes only that file while the variable is set, so a
        // build would change nothing.
        say(`not building: HWCRC_BINARY names the only file the loader tries, and it is refused:${listed(tried)}`);
        say('unset HWCRC_BINARY to use a build, or name a binary that loads');
        return 1;
      }
      const { target } = require('../lib/backend/native.js');
      why = `no binary for ${target()} loads here:${listed(tried)}`;
    }
  }
  say(`building ${built} from source, because ${why}`);
  let source;
  try {
    source = findSource(opts.source);
  } catch (error) {
    if (!(error instanceof Refusal)) throw error;
    say(error.message);
    return 1;
  }
  say(`the sources: ${source.dir} (${source.from})`);
  say("the build needs CMake 3.20 or later and a C/C++ compiler with C++20; mimalloc's source comes with the sources");
  const build = spawnSync(process.execPath, [path.join(root, 'install', 'build.js'), '--source', source.dir], { stdio: 'inherit' });
  if (build.error) {
    say(`cannot run the build: ${build.error.message}`);
    return 1;
  }
  if (build.signal) {
    say(`the build was ended by ${build.signal}`);
    return 1;
  }
  if (build.status !== 0) {
    say(`the build failed (exit status ${build.status})`);
    return 1;
  }
  const refused = builtRefusal();
  if (refused) {
    say(`the binary built from source is refused: ${built}: ${refused}`);
    return 1;
  }
  say(`built ${built}, which loads`);
  if (named) say(`HWCRC_BINARY names ${named}: the loader takes that file instead of this build while it is set`);
  return 0;
}

process.exitCode = main(process.argv.slice(2));
