'use strict';
// Where a platform package may come from: only the dependency tree that
// holds the package, in the layouts the package managers make, or
// Plug'n'Play's own resolution. A package planted where Node's whole module
// search would also look (a node_modules above the project, $HOME/.node_modules,
// $HOME/.node_libraries, NODE_PATH) is never loaded, whether the real one is
// there or not. The planted binaries are copies of the module, so a wrong
// choice would load and pass: the mapped files tell which one was taken.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { prebuilt, folder, place, copyPackage, platformPackage, loadIn, CHECK, VERSION } = require('./fixture.js');

const scoped = (modules) => path.join(modules, '@hwcrc', 'linux-x64');

// Each layout makes the project in TOP: { entry, real(withBinary) -> the
// real platform package's binary as it is mapped (its real path) }.
const LAYOUTS = {
  'npm, the platform package beside the package': (top) => {
    const entry = copyPackage(path.join(top, 'node_modules', 'hwcrc'), {}, { wasm: true });
    return { entry, real: () => platformPackage(scoped(path.join(top, 'node_modules')), 'linux-x64', { binary: prebuilt.x64Glibc }) };
  },
  'npm, the platform package nested in the package': (top) => {
    const entry = copyPackage(path.join(top, 'node_modules', 'hwcrc'), {}, { wasm: true });
    return { entry, real: () => platformPackage(scoped(path.join(entry, 'node_modules')), 'linux-x64', { binary: prebuilt.x64Glibc }) };
  },
  // npm nests hwcrc under the package that needs it and hoists its platform
  // package to the project's node_modules.
  'npm, the package nested in a dependency, the platform package hoisted': (top) => {
    const entry = copyPackage(path.join(top, 'node_modules', 'dependent', 'node_modules', 'hwcrc'), {}, { wasm: true });
    return { entry, real: () => platformPackage(scoped(path.join(top, 'node_modules')), 'linux-x64', { binary: prebuilt.x64Glibc }) };
  },
  // node_modules/hwcrc is a link into the store, where the package's
  // dependencies are links beside it: Node.js runs the package from its
  // real path in the store. Bun's isolated linker and Deno's node_modules/.deno
  // are made the same way.
  'pnpm, the virtual store': (top) => {
    const store = path.join(top, 'node_modules', '.pnpm');
    const entry = copyPackage(path.join(store, `hwcrc@${VERSION}`, 'node_modules', 'hwcrc'), {}, { wasm: true });
    fs.symlinkSync(path.relative(path.join(top, 'node_modules'), entry), path.join(top, 'node_modules', 'hwcrc'));
    return {
      entry: path.join(top, 'node_modules', 'hwcrc'),
      real: () => {
        const real = scoped(path.join(store, `@hwcrc+linux-x64@${VERSION}`, 'node_modules'));
        const link = scoped(path.join(store, `hwcrc@${VERSION}`, 'node_modules'));
        fs.mkdirSync(path.dirname(link), { recursive: true });
        fs.symlinkSync(path.relative(path.dirname(link), real), link);
        return platformPackage(real, 'linux-x64', { binary: prebuilt.x64Glibc });
      },
    };
  },
};

// The places Node's module search looks beyond the project, each planted
// with a platform package whose binary loads: { env, planted }.
const PLANTED = {
  "a node_modules in the project's parent folder": (parent) => ({
    env: {}, planted: platformPackage(scoped(path.join(parent, 'node_modules')), 'linux-x64', { binary: prebuilt.x64Glibc }),
  }),
  '$HOME/.node_modules': (parent) => ({
    env: { HOME: path.join(parent, 'home') },
    planted: platformPackage(scoped(path.join(parent, 'home', '.node_modules')), 'linux-x64', { binary: prebuilt.x64Glibc }),
  }),
  '$HOME/.node_libraries': (parent) => ({
    env: { HOME: path.join(parent, 'home') },
    planted: platformPackage(scoped(path.join(parent, 'home', '.node_libraries')), 'linux-x64', { binary: prebuilt.x64Glibc }),
  }),
  NODE_PATH: (parent) => ({
    env: { NODE_PATH: path.join(parent, 'path') },
    planted: platformPackage(scoped(path.join(parent, 'path')), 'linux-x64', { binary: prebuilt.x64Glibc }),
  }),
};

test('each layout of the package managers loads its platform package', () => {
  for (const [layout, make] of Object.entries(LAYOUTS)) {
    const top = folder();
    const { entry, real } = make(top);
    const binary = fs.realpathSync(real());
    const report = loadIn(top, {}, { entry });
    assert.strictEqual(report.error, undefined, `${layout}: ${report.error?.message}`);
    assert.deepStrictEqual(report.check, CHECK, layout);
    assert.deepStrictEqual(report.loaded, [binary], layout);
  }
});

test('a platform package planted outside the dependency tree is never loaded, with or without the real one', () => {
  for (const [layout, make] of Object.entries(LAYOUTS)) {
    for (const [where, plant] of Object.entries(PLANTED)) {
      for (const withReal of [false, true]) {
        const label = `${layout}, planted in ${where}, ${withReal ? 'with' : 'without'} the real one`;
        const parent = folder();
        const top = path.join(parent, 'project');
        const { entry, real } = make(top);
        const { env, planted } = plant(parent);
        const binary = withReal ? fs.realpathSync(real()) : null;
        const report = loadIn(top, env, { entry });
        assert.ok(!report.loaded.includes(planted), `${label}: loaded ${planted}`);
        if (withReal) {
          assert.deepStrictEqual(report.loaded, [binary], label);
          assert.deepStrictEqual(report.check, CHECK, label);
        } else {
          assert.strictEqual(report.error?.code, 'HWCRC_NO_BINARY', label);
          assert.deepStrictEqual(report.loaded, [], label);
          assert.match(report.error.tried.at(-1).reason, /^not found \(the optional dependency @hwcrc\/linux-x64 is not installed\)$/, label);
          // And on the fallback, the warning says the package is missing.
          const fallback = loadIn(top, { ...env, HWCRC_BACKEND: undefined }, { entry });
          assert.deepStrictEqual(fallback.loaded, [], label);
          assert.deepStrictEqual(fallback.check, CHECK, label);
          assert.deepStrictEqual(fallback.warnings.map((w) => w.code), ['HWCRC_FALLBACK'], label);
        }
      }
    }
  }
});

// Yarn's Plug'n'Play as its runtime sets it up (process.versions.pnp and
// module.findPnpApi, from .pnp.cjs), with a resolution of its own: the
// package's dependency or nothing.
function plugAndPlay(dir, resolutions) {
  const file = path.join(dir, 'pnp.cjs');
  place(dir, { 'pnp.cjs': Buffer.from(`
    Object.defineProperty(process.versions, 'pnp', { value: '3', enumerable: true });
    const resolutions = ${JSON.stringify(resolutions)};
    require('node:module').findPnpApi = () => ({
      resolveRequest(request, issuer) {
        if (!issuer.endsWith('/')) throw new Error('the issuer is a folder, given with its slash');
        const found = resolutions[request];
        if (!found) throw Object.assign(new Error('not a dependency: ' + request), { code: 'MODULE_NOT_FOUND' });
        return found;
      },
    });`) });
  return `--require=${file}`;
}

test("under Plug'n'Play the platform package is the one its resolution gives, and only that", () => {
  const parent = folder();
  const top = path.join(parent, 'project');
  // Yarn unpacks a package with a binary into .yarn/unplugged/.
  const entry = copyPackage(path.join(top, '.yarn', 'unplugged', `hwcrc-npm-${VERSION}`, 'node_modules', 'hwcrc'), {}, { wasm: true });
  const unplugged = path.join(top, '.yarn', 'unplugged', `@hwcrc-linux-x64-npm-${VERSION}`, 'node_modules', '@hwcrc', 'linux-x64');
  const real = platformPackage(unplugged, 'linux-x64', { binary: prebuilt.x64Glibc });
  for (const [where, plant] of Object.entries(PLANTED)) {
    const { env, planted } = plant(parent);
    const resolved = plugAndPlay(folder(), { '@hwcrc/linux-x64/package.json': path.join(unplugged, 'package.json') });
    const found = loadIn(top, { ...env, NODE_OPTIONS: resolved }, { entry });
    assert.deepStrictEqual(found.loaded, [real], where);
    assert.deepStrictEqual(found.check, CHECK, where);

    const none = plugAndPlay(folder(), {});
    const missing = loadIn(top, { ...env, NODE_OPTIONS: none }, { entry });
    assert.ok(!missing.loaded.includes(planted), `${where}: loaded ${planted}`);
    assert.strictEqual(missing.error?.code, 'HWCRC_NO_BINARY', where);
  }
});
