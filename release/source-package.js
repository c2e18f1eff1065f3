'use strict';
// The source package, @hwcrc/source: what `npx hwcrc-build` compiles, kept
// out of the main package so that a library install carries no C or C++
// (Yarn's PnP linker then keeps hwcrc zipped) and stays small. It is staged
// in npm/source/ from the repository and packed beside the platform
// packages at the main package's version; hwcrc-build takes only the source
// package of its own version. It holds the CMake project, the sources,
// mimalloc's source (the tarball of Debian's source package, with its
// licence) and depends on node-api-headers, the headers the build reads.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const NAME = '@hwcrc/source';
// Copied as they are from the repository.
const COPIED = ['CMakeLists.txt', 'cmake', 'src', 'LICENSE', 'THIRD-PARTY-NOTICES.md'];

const sourceDir = (base = root) => path.join(base, 'npm', 'source');

// mimalloc's source into `to`: the tarball of Debian's source package and
// its licence, which must be the one the notice file reproduces.
function mimallocSource(base, to) {
  const from = path.join(base, 'third_party', 'src');
  const fetch = spawnSync('bash', [path.join(base, 'scripts', 'fetch-mimalloc.sh')], { encoding: 'utf8' });
  if (fetch.status !== 0) throw new Error(`cannot fetch mimalloc's source: ${(fetch.stderr || fetch.error?.message || '').trim()}`);
  const tarballs = fs.readdirSync(from).filter((name) => /^mimalloc_.*\.orig\.tar\./.test(name));
  if (tarballs.length !== 1) throw new Error(`expected one mimalloc source tarball in third_party/src, found ${tarballs.length}`);
  const [tarball] = tarballs;
  const listing = spawnSync('tar', ['-tf', path.join(from, tarball)], { encoding: 'utf8' });
  const licence = listing.stdout?.split('\n').find((name) => /^[^/]+\/LICENSE$/.test(name));
  if (!licence) throw new Error(`${tarball} holds no LICENSE`);
  const text = spawnSync('tar', ['-xOf', path.join(from, tarball), licence], { encoding: 'utf8' }).stdout;
  const notice = fs.readFileSync(path.join(base, 'THIRD-PARTY-NOTICES.md'), 'utf8');
  if (!text || !notice.includes(text.trim())) {
    throw new Error(`mimalloc's licence in ${tarball} is not the one THIRD-PARTY-NOTICES.md reproduces; update the notice`);
  }
  fs.mkdirSync(to, { recursive: true });
  fs.copyFileSync(path.join(from, tarball), path.join(to, tarball));
  fs.writeFileSync(path.join(to, 'LICENSE'), text);
}

function manifest(base = root) {
  const pkg = JSON.parse(fs.readFileSync(path.join(base, 'package.json'), 'utf8'));
  const headers = pkg.devDependencies?.['node-api-headers'];
  if (!headers) throw new Error('package.json lists no node-api-headers among its devDependencies');
  return {
    name: NAME,
    version: pkg.version,
    description: `The C++ sources of hwcrc ${pkg.version}, which npx hwcrc-build compiles`,
    license: pkg.license,
    type: 'commonjs',
    files: [...COPIED, 'third_party/', 'README.md'],
    dependencies: { 'node-api-headers': headers },
    ...(pkg.engines ? { engines: pkg.engines } : {}),
  };
}

// Stages npm/source/ afresh; gives its folder.
function writeSourcePackage(base = root) {
  const dir = sourceDir(base);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const json = manifest(base);
  for (const entry of COPIED) fs.cpSync(path.join(base, entry), path.join(dir, entry), { recursive: true });
  mimallocSource(base, path.join(dir, 'third_party', 'mimalloc'));
  fs.writeFileSync(path.join(dir, 'package.json'), `${JSON.stringify(json, null, 2)}\n`);
  fs.writeFileSync(path.join(dir, 'README.md'),
    `# ${NAME}\n\nThe C++ sources of hwcrc ${json.version}, for a build from source: \`npx hwcrc-build\` fetches this ` +
    'package (at its own version) when it runs, or takes it from the project where it is installed ' +
    `(\`npm install ${NAME}@${json.version} node-api-headers\`). Nothing here runs at install time.\n`);
  return dir;
}

module.exports = { NAME, sourceDir, writeSourcePackage, manifest };
