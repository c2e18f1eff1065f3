'use strict';
// A read-only npm registry on 127.0.0.1 that serves the given package
// tarballs and nothing else: one packument per name (from each tarball's
// own package.json, with its integrity) and the tarballs themselves. A
// client that installs from it gets exactly these files, with no publish
// step; a name it does not hold is a 404, so no install reaches further.
//   const registry = await serveTarballs([tgz, ...]); registry.url; await registry.close();
const crypto = require('node:crypto');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');

// The package.json inside a tarball (npm's tarballs hold package/...).
function manifestOf(tarball) {
  const r = spawnSync('tar', ['-xzOf', tarball, 'package/package.json'], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${tarball} holds no package/package.json: ${r.stderr}`);
  return JSON.parse(r.stdout);
}

async function serveTarballs(tarballs) {
  const packuments = new Map();
  const files = new Map();
  // Published now: a client's age gate (Deno's --min-dep-age, Yarn's
  // npmMinimalAgeGate) sees a release of the day, as users do.
  const published = new Date().toISOString();
  for (const tarball of tarballs) {
    const manifest = manifestOf(tarball);
    const bytes = fs.readFileSync(tarball);
    const file = `${manifest.name.replace('/', '-')}-${manifest.version}.tgz`;
    files.set(file, bytes);
    const packument = packuments.get(manifest.name) ?? { name: manifest.name, 'dist-tags': {}, versions: {}, time: {} };
    packument.versions[manifest.version] = {
      ...manifest,
      dist: {
        tarball: `/-/files/${file}`,
        shasum: crypto.createHash('sha1').update(bytes).digest('hex'),
        integrity: `sha512-${crypto.createHash('sha512').update(bytes).digest('base64')}`,
      },
    };
    packument['dist-tags'].latest = manifest.version;
    packument.time[manifest.version] = published;
    packuments.set(manifest.name, packument);
  }
  let url;
  const server = http.createServer((request, response) => {
    const wanted = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname.slice(1));
    if (wanted.startsWith('-/files/') && files.has(wanted.slice(8))) {
      response.writeHead(200, { 'content-type': 'application/octet-stream' });
      response.end(files.get(wanted.slice(8)));
      return;
    }
    const packument = packuments.get(wanted);
    if (!packument) {
      response.writeHead(404, { 'content-type': 'application/json' });
      response.end('{"error":"not found"}');
      return;
    }
    // Tarball addresses are absolute, as registries give them.
    const body = JSON.parse(JSON.stringify(packument));
    for (const version of Object.values(body.versions)) version.dist.tarball = `${url}${version.dist.tarball.slice(1)}`;
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(JSON.stringify(body));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    names: [...packuments.keys()].sort(),
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections?.();
    }),
  };
}

module.exports = { serveTarballs, manifestOf };
