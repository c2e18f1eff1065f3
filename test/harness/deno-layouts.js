'use strict';
// The package under Deno in each place an install puts it, each run with
// exactly the permission sets docs/runtimes.md gives for that place:
//   npm          node_modules made by npm (node_modules/hwcrc, node_modules/@hwcrc/*)
//   deno-install node_modules made by Deno (`deno install` with a package.json,
//                as `--node-modules-dir=auto` makes it: node_modules/.deno/)
//   deno-cache   no node_modules: Deno's global cache ($DENO_DIR/npm/<registry>/),
//                a deno.json mapping the name
// The release (npm run pack:release) and its dependencies are served by a
// registry of this process (static-registry.js) on 127.0.0.1; every client
// gets it, a DENO_DIR and an npm cache of the layout's own, and a proxy on a
// closed port, so a request for anywhere else fails.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { repo, run, tail } = require('./suite');
const { packRelease, dependencyClosure, runtimeDependencies } = require('./stage');
const { serveTarballs } = require('./static-registry');

const { version } = JSON.parse(fs.readFileSync(path.join(repo, 'package.json'), 'utf8'));

// Each layout: how it is installed into DIR, and the permission sets, each
// { env, flags } relative to the project folder (DIR). `registry` is the
// folder Deno's cache names after the registry.
const LAYOUTS = {
  npm: {
    install: async (dir, env, log) => {
      fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ private: true }));
      await run('npm', ['install', '--no-audit', '--no-fund', `hwcrc@${version}`], { cwd: dir, env, log, name: 'npm install' });
    },
    read: 'node_modules', ffi: 'node_modules/@hwcrc', own: 'node_modules/hwcrc',
  },
  'deno-install': {
    install: async (dir, env, log, deno) => {
      fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ private: true, dependencies: { hwcrc: version } }));
      await run(deno, ['install', '--node-modules-dir=auto', '--min-dep-age=0'], { cwd: dir, env, log, name: 'deno install' });
    },
    read: 'node_modules', ffi: `node_modules/.deno/hwcrc@${version}/node_modules/@hwcrc`,
    own: `node_modules/.deno/hwcrc@${version}/node_modules/hwcrc`,
  },
  'deno-cache': {
    install: async (dir, env, log, deno) => {
      fs.writeFileSync(path.join(dir, 'deno.json'),
        JSON.stringify({ imports: { hwcrc: `npm:hwcrc@${version}`, 'hwcrc/backend': `npm:hwcrc@${version}/backend` } }));
      await run(deno, ['install', '--min-dep-age=0'], { cwd: dir, env, log, name: 'deno install (global cache)' });
      if (fs.existsSync(path.join(dir, 'node_modules'))) throw new Error('deno install made a node_modules folder');
    },
    read: 'deno-dir/npm', ffi: 'deno-dir/npm/{registry}/@hwcrc', own: `deno-dir/npm/{registry}/hwcrc/${version}`,
  },
};

// The permission sets of a layout: mode -> { env, flags }.
function permissionSets(layout) {
  return {
    native: { env: [], flags: [`--allow-read=${layout.read}`, `--allow-ffi=${layout.ffi}`] },
    wasm: { env: [], flags: [`--allow-read=${layout.read}`] },
    'wasm-chosen': { env: ['HWCRC_BACKEND=wasm'], flags: [`--allow-read=${layout.read}`, '--allow-env=HWCRC_BACKEND'] },
    // Only the package's own folder: every place of the platform package is
    // a probe that the permissions refuse.
    'wasm-unseen': { env: [], flags: [`--allow-read=${layout.own}`] },
  };
}

// Installs each layout under WORK and runs test/runtimes/deno-least.mjs in
// it with each permission set; CHECK(ok, good, bad) records the result.
async function denoLayouts({ deno, work, logs, check }) {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const release = await packRelease(path.join(work, 'release'), { log: path.join(logs, 'deno-layouts-pack.log') });
  const dependencies = path.join(work, 'dependencies');
  fs.mkdirSync(dependencies);
  const names = dependencyClosure(runtimeDependencies());
  if (names.length) {
    await run('npm', ['pack', '--ignore-scripts', '--silent', '--pack-destination', dependencies,
      ...names.map((name) => path.join(repo, 'node_modules', name))], { capture: true, name: 'npm pack of the dependencies' });
  }
  const tarballs = [release, dependencies].flatMap((dir) => fs.readdirSync(dir).filter((f) => f.endsWith('.tgz')).map((f) => path.join(dir, f)));
  const registry = await serveTarballs(tarballs);
  try {
    for (const [name, layout] of Object.entries(LAYOUTS)) {
      const dir = path.join(work, name);
      fs.mkdirSync(path.join(dir, 'least'), { recursive: true });
      const proxy = 'http://127.0.0.1:9';
      const env = {
        ...process.env, NO_COLOR: '1', DENO_DIR: path.join(dir, 'deno-dir'), NPM_CONFIG_REGISTRY: registry.url,
        npm_config_registry: registry.url, npm_config_cache: path.join(dir, '.npm-cache'),
        HTTP_PROXY: proxy, HTTPS_PROXY: proxy, http_proxy: proxy, https_proxy: proxy, NO_PROXY: '127.0.0.1', no_proxy: '127.0.0.1',
      };
      for (const variable of ['HWCRC_BACKEND', 'HWCRC_BINARY', 'LIBC']) delete env[variable];
      await layout.install(dir, env, path.join(logs, `deno-${name}-install.log`), deno);
      fs.copyFileSync(path.join(repo, 'test/runtimes/deno-least.mjs'), path.join(dir, 'least/deno-least.mjs'));
      fs.copyFileSync(path.join(repo, 'test/shared/reference.js'), path.join(dir, 'least/reference.cjs'));
      // Deno's cache names its folder after the registry's host
      // (a port alone for this one).
      const cache = path.join(dir, 'deno-dir/npm');
      const folder = fs.existsSync(cache) ? fs.readdirSync(cache).find((entry) => fs.existsSync(path.join(cache, entry, 'hwcrc'))) : undefined;
      for (const [mode, { env: variables, flags }] of Object.entries(permissionSets(layout))) {
        const permissions = flags.map((flag) => flag.replace('{registry}', folder));
        const log = path.join(logs, `deno-${name}-${mode}.log`);
        const fd = fs.openSync(log, 'w');
        const r = spawnSync('env', [...variables, deno, 'run', ...permissions, 'least/deno-least.mjs', mode],
          { cwd: dir, env, encoding: 'utf8', stdio: ['ignore', 'pipe', fd] });
        fs.closeSync(fd);
        const got = (r.stdout || '').trim().split('\n').pop();
        const want = `ok ${mode === 'native' ? 'native' : 'wasm'}`;
        if (got !== want) process.stderr.write(`${tail(log, 20)}\n`);
        check(got === want, `deno ${name} ${mode}: ${want.slice(3)}, given only: ${[...variables, 'deno run', ...permissions].join(' ')}`,
          `deno ${name} ${mode}: '${got}', not '${want}' (${path.relative(repo, log)})`);
      }
    }
  } finally {
    await registry.close();
  }
}

module.exports = { denoLayouts, LAYOUTS, permissionSets };
