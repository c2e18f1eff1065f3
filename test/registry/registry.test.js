'use strict';
// The release installed as users install it: a local registry (verdaccio,
// on 127.0.0.1, empty storage, no uplink) gets every tarball of the release
// folder and the main package's dependencies, then each package manager
// installs hwcrc into a scratch project from it alone. Every client gets a
// per-project config naming the registry, a cache of its own, and a proxy
// that is a trap: a request meant for anywhere but 127.0.0.1 lands there and
// fails the install and the test.
//   HWCRC_RELEASE=DIR node --test test/registry/
// DIR is what npm run pack:release wrote. The source package's dependencies
// (hwcrc itself has none) come from this repository's node_modules, packed as
// they are installed.
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { dependencyClosure } = require('../harness/stage.js');

const repo = path.resolve(__dirname, '../..');
const modules = path.join(repo, 'node_modules');
const release = process.env.HWCRC_RELEASE && path.resolve(process.env.HWCRC_RELEASE);
const { PLATFORMS, BINARY } = require('../../lib/backend/platforms.js');
const { version } = require('../../package.json');
const here = PLATFORMS.find((row) => row.os === 'linux' && row.cpu === 'x64' && row.libc === 'glibc');

const CLIENTS = {
  npm: ['npm', []],
  pnpm: [process.execPath, [path.join(modules, 'pnpm/bin/pnpm.mjs')]],
  yarn1: [process.execPath, [path.join(modules, 'yarn/bin/yarn.js')]],
  yarn4: [process.execPath, [path.join(modules, '@yarnpkg/cli-dist/bin/yarn.js')]],
};

let scratch;
let registry; // { url, server }
let trap; // { port, hits, server }

// A proxy that takes no request: each connection is noted and closed.
function startTrap() {
  const hits = [];
  const server = net.createServer((socket) => {
    const hit = hits.push('a connection that sent nothing') - 1;
    socket.once('data', (data) => (hits[hit] = data.toString('latin1').split('\r\n')[0]));
    socket.setTimeout(200, () => socket.destroy());
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, hits, server }));
  });
}

async function startRegistry(dir) {
  const storage = path.join(dir, 'storage');
  fs.mkdirSync(storage, { recursive: true });
  assert.deepEqual(fs.readdirSync(storage), [], 'the registry storage is not empty');
  const config = path.join(dir, 'config.yaml');
  fs.writeFileSync(config, [
    `storage: ${JSON.stringify(storage)}`,
    'auth:',
    '  htpasswd:',
    `    file: ${JSON.stringify(path.join(dir, 'htpasswd'))}`,
    '    max_users: 1',
    // No uplinks: what is not published here does not exist.
    'uplinks: {}',
    'packages:',
    "  '**':",
    '    access: $all',
    '    publish: $authenticated',
    'web:',
    '  enable: false',
    'max_body_size: 50mb',
    'log: { type: stdout, format: pretty, level: error }',
    '',
  ].join('\n'));
  const { runServer } = require('verdaccio');
  const server = await runServer(config);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  const ping = await fetch(`${url}-/ping`);
  assert.equal(ping.status, 200, `the registry does not answer: ${ping.status}`);
  // A package that exists anywhere but here must not: no uplink.
  const absent = await fetch(`${url}commander`);
  assert.equal(absent.status, 404, 'the registry serves a package nobody published to it: it has an uplink');
  return { url, server };
}

// The clients' environment: no npm_* from a calling npm, a home of its own
// (so no user config), and the trap as every proxy but for 127.0.0.1.
function environment(home, proxied = true) {
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (!/^(npm_|yarn_|pnpm_|berry_|http_proxy$|https_proxy$|no_proxy$|all_proxy$)/i.test(key)) env[key] = value;
  }
  const proxy = `http://127.0.0.1:${trap.port}`;
  const proxies = proxied ? { HTTP_PROXY: proxy, HTTPS_PROXY: proxy, http_proxy: proxy, https_proxy: proxy } : {};
  return {
    ...env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DATA_HOME: path.join(home, '.local/share'), XDG_STATE_HOME: path.join(home, '.local/state'),
    ...proxies, NO_PROXY: '127.0.0.1', no_proxy: '127.0.0.1',
    YARN_ENABLE_TELEMETRY: '0', COREPACK_ENABLE_STRICT: '0', CI: 'true',
  };
}

// A client's command, run while the registry (in this process) serves it.
function run(client, args, cwd, env, timeout = 180_000) {
  const [command, prefix] = CLIENTS[client] ?? [client, []];
  const before = trap.hits.length;
  const where = `${client} ${args.join(' ')} in ${cwd}`;
  return new Promise((resolve, reject) => {
    const child = spawn(command, [...prefix, ...args], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'], timeout });
    let output = '';
    child.stdout.on('data', (data) => (output += data));
    child.stderr.on('data', (data) => (output += data));
    child.once('error', (error) => reject(new Error(`${where}: ${error.message}`)));
    child.once('close', (status, signal) => {
      try {
        assert.deepEqual(trap.hits.slice(before), [], `${where} reached for the network:\n${output}`);
        assert.equal(signal, null, `${where} was ended by ${signal}:\n${output}`);
        assert.equal(status, 0, `${where} exited with ${status}:\n${output}`);
        resolve(output);
      } catch (error) {
        reject(error);
      }
    });
  });
}

// A scratch project with its own config, cache and home. Yarn 1 sends even
// 127.0.0.1 through a configured proxy, so it gets none.
function project(name, files = {}, { proxy = true } = {}) {
  const dir = path.join(scratch, name);
  const home = path.join(dir, '.home');
  fs.mkdirSync(home, { recursive: true });
  fs.writeFileSync(path.join(dir, 'package.json'), `${JSON.stringify({ name: `scratch-${name}`, private: true })}\n`);
  const host = registry.url.replace(/^http:/, '');
  const npmrc = [`registry=${registry.url}`, `cache=${path.join(dir, '.cache/npm')}`,
    `store-dir=${path.join(dir, '.cache/pnpm-store')}`, `cache-dir=${path.join(dir, '.cache/pnpm')}`,
    `${host}:_authToken=${registry.token ?? 'none'}`, 'fund=false', 'audit=false', 'update-notifier=false'];
  if (proxy) npmrc.push(`proxy=http://127.0.0.1:${trap.port}`, `https-proxy=http://127.0.0.1:${trap.port}`, 'noproxy=127.0.0.1');
  npmrc.push('');
  fs.writeFileSync(path.join(dir, '.npmrc'), npmrc.join('\n'));
  for (const [file, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), text);
  return { dir, env: environment(home, proxy) };
}

// What the installed package runs on and which platform packages its own
// require finds, each as the digest of its binary; with PnP through
// .pnp.cjs.
const PROBE = `
const crypto = require('node:crypto');
const fs = require('node:fs');
const { createRequire } = require('node:module');
const own = createRequire(require.resolve('hwcrc'));
const { PLATFORMS, BINARY } = own('./lib/backend/platforms.js');
const found = {};
for (const row of PLATFORMS) {
  let file;
  try { file = own.resolve(row.package + '/' + BINARY); } catch { continue; }
  found[row.name] = crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}
const { crc32c } = require('hwcrc');
console.log(JSON.stringify({ backend: require('hwcrc/backend').name, manifest: own('./package.json'), found,
  check: crc32c('123456789') }));
`;

function probe(dir, env, pnp = false) {
  fs.writeFileSync(path.join(dir, 'probe.js'), PROBE);
  const args = pnp ? ['-r', './.pnp.cjs', 'probe.js'] : ['probe.js'];
  const r = spawnSync(process.execPath, args, { cwd: dir, env: { ...env, HWCRC_BACKEND: '' }, encoding: 'utf8' });
  assert.equal(r.status, 0, `the probe failed:\n${r.stdout}\n${r.stderr}`);
  return JSON.parse(r.stdout.trim().split('\n').at(-1));
}

const digest = (row) => require('node:crypto').createHash('sha256')
  .update(fs.readFileSync(path.join(repo, 'npm', row.name, BINARY))).digest('hex');
const released = () => JSON.parse(spawnSync('tar', ['-xzOf', path.join(release, `hwcrc-${version}.tgz`), 'package/package.json'],
  { encoding: 'utf8' }).stdout);

// Platform packages on disk: in node_modules/@hwcrc, pnpm's virtual store,
// or Yarn's unplugged folder.
function onDisk(dir) {
  const names = new Set();
  const scope = path.join(dir, 'node_modules/@hwcrc');
  if (fs.existsSync(scope)) for (const name of fs.readdirSync(scope)) names.add(name);
  const store = path.join(dir, 'node_modules/.pnpm');
  if (fs.existsSync(store)) {
    for (const entry of fs.readdirSync(store)) {
      const m = /^@hwcrc\+([^@]+)@/.exec(entry);
      if (m) names.add(m[1]);
    }
  }
  const unplugged = path.join(dir, '.yarn/unplugged');
  if (fs.existsSync(unplugged)) {
    for (const entry of fs.readdirSync(unplugged)) {
      const m = /^@hwcrc-([a-z0-9-]+?)-npm-/.exec(entry);
      if (m) names.add(m[1]);
    }
  }
  return [...names].sort();
}

function size(dir) {
  const out = spawnSync('du', ['-sk', '--apparent-size', dir], { encoding: 'utf8' }).stdout;
  return `${Number.parseInt(out, 10)} kB`;
}

// The install of one platform's package, with the native module loaded from it.
function assertNative(name, dir, env, { pnp = false, rows = [here] } = {}) {
  const got = probe(dir, env, pnp);
  assert.deepEqual(got.manifest, released(), `${name} installed a hwcrc that is not this release's`);
  assert.deepEqual(got.found, Object.fromEntries(rows.map((row) => [row.name, digest(row)])),
    `${name}: the package's require finds ${JSON.stringify(got.found)}`);
  assert.equal(got.check, 0xe3069283);
  assert.equal(got.backend, 'native', `${name}: hwcrc runs on ${got.backend}, not on the binary of ${here.package}`);
}

before(async () => {
  assert.ok(release && fs.existsSync(path.join(release, `hwcrc-${version}.tgz`)),
    'HWCRC_RELEASE names no release folder (npm run pack:release -- --out DIR)');
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-registry-'));
  trap = await startTrap();
  registry = await startRegistry(path.join(scratch, 'registry'));
  const user = await fetch(`${registry.url}-/user/org.couchdb.user:release`, {
    method: 'PUT', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ name: 'release', password: 'release-password-for-a-test-registry' }),
  });
  const answer = await user.text();
  assert.equal(user.status, 201, `cannot add the publishing user: ${user.status} ${answer}`);
  registry.token = JSON.parse(answer).token;

  // The release, then the source package's dependencies as installed here.
  const publisher = project('publish');
  const tarballs = fs.readdirSync(release).filter((name) => name.endsWith('.tgz')).map((name) => path.join(release, name));
  assert.equal(tarballs.length, PLATFORMS.length + 2, `the release folder holds ${tarballs.length} tarballs`);
  assert.equal(released().dependencies, undefined, 'hwcrc has dependencies');
  const packed = path.join(scratch, 'dependencies');
  fs.mkdirSync(packed);
  const source = JSON.parse(spawnSync('tar', ['-xzOf', path.join(release, `hwcrc-source-${version}.tgz`), 'package/package.json'], { encoding: 'utf8' }).stdout);
  const names = dependencyClosure(Object.keys(source.dependencies));
  for (const name of names) {
    assert.equal(require(path.join(modules, name, 'package.json')).publishConfig, undefined, `${name} has a publishConfig`);
  }
  const out = await run('npm', ['pack', '--ignore-scripts', '--silent', '--pack-destination', packed,
    ...names.map((name) => path.join(modules, name))], publisher.dir, publisher.env);
  tarballs.push(...out.trim().split('\n').map((name) => path.join(packed, name)));
  // A few at a time: each is its own npm process.
  const queue = [...tarballs];
  const publish = async () => {
    for (let tarball; (tarball = queue.shift()); ) {
      await run('npm', ['publish', tarball, '--registry', registry.url, '--tag', 'latest'], publisher.dir, publisher.env);
    }
  };
  await Promise.all([publish(), publish(), publish(), publish()]);
  for (const tarball of fs.readdirSync(release).filter((name) => name.endsWith('.tgz'))) {
    const stat = fs.statSync(path.join(release, tarball));
    console.log(`# ${tarball}: ${(stat.size / 1000).toFixed(1)} kB packed`);
  }
});

after(async () => {
  await new Promise((resolve) => (registry?.server ? registry.server.close(resolve) : resolve()));
  registry?.server?.closeAllConnections?.();
  trap?.server.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// Every package in a node_modules folder, as [name, unpacked kB].
function installed(modules) {
  const found = [];
  for (const entry of fs.readdirSync(modules)) {
    if (entry.startsWith('.')) continue;
    const names = entry.startsWith('@') ? fs.readdirSync(path.join(modules, entry)).map((name) => `${entry}/${name}`) : [entry];
    for (const name of names) found.push([name, Number.parseInt(size(path.join(modules, name)), 10)]);
  }
  return found.sort(([a], [b]) => a.localeCompare(b));
}

test('npm installs hwcrc with the one platform package of this machine and runs it natively', async () => {
  const { dir, env } = project('npm');
  const output = await run('npm', ['install', `hwcrc@${version}`], dir, env);
  assert.doesNotMatch(output, /install-scripts|approve|allowScripts/, `npm asked about install scripts:\n${output}`);
  assert.deepEqual(onDisk(dir), [here.name]);
  assertNative('npm', dir, env);
  // A library install: hwcrc and its platform package, nothing else.
  const packages = installed(path.join(dir, 'node_modules'));
  assert.deepEqual(packages.map(([name]) => name), [here.package, 'hwcrc'].sort());
  for (const [name, kB] of packages) console.log(`# npm: ${name} ${kB} kB unpacked`);
  console.log(`# npm: ${packages.length} packages, fresh node_modules ${size(path.join(dir, 'node_modules'))}`);
});

// With no @hwcrc/source in the project, hwcrc-build fetches it and
// node-api-headers from the project's registry, builds and loads.
test('npx hwcrc-build fetches @hwcrc/source from the registry, builds it and loads the build', async () => {
  const { dir, env } = project('npm-build');
  await run('npm', ['install', '--omit=optional', `hwcrc@${version}`], dir, env);
  const output = await run('npm', ['exec', '--', 'hwcrc-build'], dir, env, 600_000);
  const fetched = path.join(dir, 'node_modules/hwcrc/build/source');
  assert.match(output, new RegExp(`^hwcrc-build: fetching @hwcrc/source@${version.replace(/\./g, '\\.')} `, 'm'), output);
  assert.ok(output.includes(`hwcrc-build: the sources: ${fetched} (fetched now)`), output);
  assert.match(output.trim().split('\n').at(-1), /^hwcrc-build: built .*hwcrc\.node, which loads$/, output);
  assert.equal(probe(dir, env).backend, 'native');
  // Built again: the fetched sources are used, and nothing is fetched.
  const again = await run('npm', ['exec', '--', 'hwcrc-build'], dir, env, 600_000);
  assert.ok(again.includes(`hwcrc-build: the sources: ${fetched} (fetched before)`), again);
});

test('npm install --os=linux --cpu=arm64 --libc=musl installs the arm64 musl package', async () => {
  const { dir, env } = project('npm-arm64-musl');
  await run('npm', ['install', '--os=linux', '--cpu=arm64', '--libc=musl', `hwcrc@${version}`], dir, env);
  assert.deepEqual(onDisk(dir), ['linux-arm64-musl']);
});

test('npm install --omit=optional installs no binary, and hwcrc runs on WebAssembly', async () => {
  const { dir, env } = project('npm-omit-optional');
  await run('npm', ['install', '--omit=optional', `hwcrc@${version}`], dir, env);
  assert.deepEqual(onDisk(dir), []);
  const got = probe(dir, env);
  assert.deepEqual(got.found, {});
  assert.equal(got.backend, 'wasm');
  assert.equal(got.check, 0xe3069283);
  console.log(`# npm --omit=optional: fresh node_modules ${size(path.join(dir, 'node_modules'))}`);
});

test('pnpm installs hwcrc with no approval step and the one platform package', async () => {
  const { dir, env } = project('pnpm');
  const output = await run('pnpm', ['add', `hwcrc@${version}`], dir, env);
  assert.doesNotMatch(output, /IGNORED_BUILDS|approve-builds|Ignored build scripts/i, `pnpm asked about builds:\n${output}`);
  assert.deepEqual(onDisk(dir), [here.name]);
  assertNative('pnpm', dir, env);
  console.log(`# pnpm: fresh node_modules ${size(path.join(dir, 'node_modules'))}`);
});

// Yarn 1 knows no `libc`: it installs both Linux x64 packages, and the
// loader takes the one for this process's C library.
test('Yarn 1 installs hwcrc with the two Linux x64 packages and runs it natively', async () => {
  const { dir, env } = project('yarn1', { '.yarnrc': `registry "${registry.url}"\ncache-folder "${path.join(scratch, 'yarn1', '.cache/yarn')}"\n` },
    { proxy: false });
  await run('yarn1', ['add', `hwcrc@${version}`, '--non-interactive', '--no-progress'], dir, env);
  const x64 = PLATFORMS.filter((row) => row.os === 'linux' && row.cpu === 'x64');
  assert.deepEqual(onDisk(dir), x64.map((row) => row.name).sort());
  assertNative('yarn1', dir, env, { rows: x64 });
  console.log(`# yarn 1: fresh node_modules ${size(path.join(dir, 'node_modules'))}`);
});

for (const linker of ['node-modules', 'pnp']) {
  test(`Yarn 4 (${linker} linker) installs hwcrc with the one platform package and runs it natively`, async () => {
    const name = `yarn4-${linker}`;
    const yarnrc = [
      `npmRegistryServer: "${registry.url}"`,
      'unsafeHttpWhitelist: ["127.0.0.1"]',
      `nodeLinker: ${linker}`,
      `cacheFolder: "${path.join(scratch, name, '.cache/yarn')}"`,
      `globalFolder: "${path.join(scratch, name, '.cache/yarn-global')}"`,
      'enableGlobalCache: false',
      'enableTelemetry: false',
      'enableImmutableInstalls: false',
      // No request to any host but the registry's.
      'enableNetwork: false',
      'networkSettings:',
      '  "127.0.0.1":',
      '    enableNetwork: true',
      // Published a moment ago, as every package here is.
      'npmMinimalAgeGate: 0',
      '',
    ].join('\n');
    const { dir, env } = project(name, { '.yarnrc.yml': yarnrc, 'yarn.lock': '' });
    const output = await run('yarn4', ['add', `hwcrc@${version}`], dir, env);
    assert.doesNotMatch(output, /build scripts|YN0004/i, `Yarn asked about build scripts:\n${output}`);
    if (linker === 'pnp') {
      assertNative(name, dir, env, { pnp: true });
      assert.deepEqual(onDisk(dir), [here.name], 'Yarn unplugged other platform packages');
      // No C or C++ in hwcrc: it stays in its zip archive.
      assert.deepEqual(fs.readdirSync(path.join(dir, '.yarn/unplugged')).filter((entry) => entry.startsWith('hwcrc-npm-')), [], 'Yarn unplugged hwcrc');
    } else {
      assert.deepEqual(onDisk(dir), [here.name]);
      assertNative(name, dir, env);
      console.log(`# yarn 4 node-modules: fresh node_modules ${size(path.join(dir, 'node_modules'))}`);
    }
  });
}

// The trap itself: a client sent to any host but 127.0.0.1 (here
// localhost, the same registry by another name) lands in it and fails.
for (const client of ['npm', 'pnpm']) {
  test(`${client} reaching for another host fails the install`, async () => {
    const { dir, env } = project(`${client}-elsewhere`);
    const elsewhere = registry.url.replace('127.0.0.1', 'localhost');
    fs.appendFileSync(path.join(dir, '.npmrc'), `registry=${elsewhere}\nfetch-retries=0\n`);
    fs.writeFileSync(path.join(dir, 'pnpm-workspace.yaml'), 'fetchRetries: 0\n');
    await assert.rejects(run(client, ['add', `hwcrc@${version}`], dir, env), /reached for the network/);
  });
}
