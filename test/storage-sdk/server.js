'use strict';
// A small object store on 127.0.0.1 that speaks as much of S3 and of Google
// Cloud Storage's JSON API as the SDKs' uploads and downloads use, and checks
// every checksum header it is sent against the bytes it received, with CRCs
// of its own (a byte table made from the bitwise reference), never hwcrc's:
//
// S3 (path style, /bucket/key): PutObject, with the checksum in a header or
// in an aws-chunked trailer; CreateMultipartUpload, UploadPart and
// CompleteMultipartUpload, whose full-object checksum it works out from the
// whole object and whose composite one from the parts, checking any it is
// given; GetObject; AbortMultipartUpload. A wrong checksum is a 400 BadDigest
// and nothing is stored. CORS is open, for a browser page.
//
// GCS: simple (multipart/related) and resumable uploads, with the CRC32C of
// metadata.crc32c or X-Goog-Hash checked; downloads with x-goog-hash; object
// metadata and deletes.
//
// `faults` makes it misbehave once, to see the client notice:
// storeCorrupted (keep the upload with one bit flipped, answering with the
// checksum of what it kept), serveCorrupted (send an object with a bit flipped
// under the checksum of the true bytes). An S3 key that starts with
// `serve-corrupted` is always sent so, for a browser page to read.
const http = require('node:http');
const crypto = require('node:crypto');
const { polynomials, bitwise } = require('../shared/reference.js');

// CRCs a byte at a time from a table of the reference's one-byte results.
const TABLES = {};
for (const [name, poly] of Object.entries(polynomials)) {
  const table = new Uint32Array(256);
  // The register after one byte b, from a zero register: the reference's
  // finished CRC of [b] from a state of all ones, undone.
  for (let b = 0; b < 256; b++) table[b] = ~bitwise(poly, new Uint8Array([b]), 0xffffffff) >>> 0;
  TABLES[name] = table;
}
function crc(name, bytes) {
  const table = TABLES[name];
  let reg = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) reg = table[(reg ^ bytes[i]) & 0xff] ^ (reg >>> 8);
  return ~reg >>> 0;
}
function b64(value) {
  const bytes = Buffer.alloc(4);
  bytes.writeUInt32BE(value);
  return bytes.toString('base64');
}
const ALGORITHMS = ['crc32', 'crc32c'];

function flipBit(bytes) {
  const copy = Buffer.from(bytes);
  if (copy.length > 0) copy[copy.length >> 1] ^= 0x10;
  return copy;
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// aws-chunked: `<hex length>\r\n<bytes>\r\n` ... `0\r\n`, then trailer lines
// `name:value\r\n` and an empty line.
function decodeAwsChunked(body) {
  const pieces = [];
  const trailers = {};
  let at = 0;
  for (;;) {
    const eol = body.indexOf('\r\n', at);
    if (eol < 0) throw new Error('aws-chunked: no chunk header');
    const length = parseInt(body.toString('latin1', at, eol), 16);
    if (!Number.isInteger(length)) throw new Error('aws-chunked: bad chunk length');
    at = eol + 2;
    if (length === 0) break;
    pieces.push(body.subarray(at, at + length));
    at += length + 2;
  }
  for (const line of body.toString('latin1', at).split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) trailers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return { data: Buffer.concat(pieces), trailers };
}

function xmlEscape(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function createServer() {
  const s3 = new Map(); // bucket/key -> { data, checksums }
  const uploads = new Map(); // uploadId -> { key, algorithm, type, parts: Map }
  const gcs = new Map(); // bucket/name -> data
  const sessions = new Map(); // resumable session id -> { bucket, name, metadata }
  const faults = { storeCorrupted: false, serveCorrupted: false };
  const log = []; // what was checked: { api, op, algorithm, ok }
  let nextId = 1;

  function cors(res) {
    res.setHeader('access-control-allow-origin', '*');
    res.setHeader('access-control-expose-headers', 'etag, x-amz-checksum-crc32, x-amz-checksum-crc32c, x-amz-checksum-type, x-amz-request-id');
  }

  function s3Error(res, status, code, message) {
    res.writeHead(status, { 'content-type': 'application/xml' });
    res.end(`<?xml version="1.0" encoding="UTF-8"?><Error><Code>${code}</Code><Message>${xmlEscape(message)}</Message><RequestId>1</RequestId></Error>`);
  }

  // The checksum headers (or trailers) sent with a body, each checked
  // against it. Returns the checked values, or null having answered BadDigest.
  function checkAmz(res, op, headers, data) {
    const found = {};
    for (const algorithm of ALGORITHMS) {
      const sent = headers[`x-amz-checksum-${algorithm}`];
      if (sent === undefined) continue;
      const own = b64(crc(algorithm, data));
      log.push({ api: 's3', op, algorithm, ok: sent === own });
      if (sent !== own) {
        s3Error(res, 400, 'BadDigest', `The ${algorithm.toUpperCase()} you specified did not match the calculated checksum (${sent} sent, ${own} received).`);
        return null;
      }
      found[algorithm] = own;
    }
    return found;
  }

  function checksumHeaders(checksums) {
    return Object.fromEntries(Object.entries(checksums).map(([algorithm, value]) => [`x-amz-checksum-${algorithm}`, value]));
  }

  async function handleS3(req, res, url) {
    const [, bucket, ...rest] = url.pathname.split('/');
    const key = `${bucket}/${decodeURIComponent(rest.join('/'))}`;
    const q = url.searchParams;
    const raw = await readBody(req);
    let data = raw;
    let sent = req.headers;
    if ((req.headers['content-encoding'] || '').includes('aws-chunked')) {
      const decoded = decodeAwsChunked(raw);
      data = decoded.data;
      sent = { ...req.headers, ...decoded.trailers };
      if (Number(req.headers['x-amz-decoded-content-length']) !== data.length) return s3Error(res, 400, 'IncompleteBody', 'decoded length');
    }
    if (req.method === 'PUT' && q.has('partNumber')) {
      const upload = uploads.get(q.get('uploadId'));
      if (!upload) return s3Error(res, 404, 'NoSuchUpload', 'no such upload');
      if (upload.algorithm && sent[`x-amz-checksum-${upload.algorithm}`] === undefined) {
        return s3Error(res, 400, 'InvalidRequest', `the upload was created with ${upload.algorithm} and the part has none`);
      }
      const checksums = checkAmz(res, 'UploadPart', sent, data);
      if (!checksums) return;
      upload.parts.set(Number(q.get('partNumber')), { data, checksums });
      res.writeHead(200, { etag: `"${crypto.createHash('md5').update(data).digest('hex')}"`, ...checksumHeaders(checksums) });
      return res.end();
    }
    if (req.method === 'PUT') {
      const checksums = checkAmz(res, 'PutObject', sent, data);
      if (!checksums) return;
      const stored = faults.storeCorrupted ? flipBit(data) : data;
      faults.storeCorrupted = false;
      const own = Object.fromEntries(ALGORITHMS.map((a) => [a, b64(crc(a, stored))]));
      s3.set(key, { data: stored, checksums: own });
      res.writeHead(200, { etag: `"${crypto.createHash('md5').update(stored).digest('hex')}"`, ...checksumHeaders(checksums) });
      return res.end();
    }
    if (req.method === 'POST' && q.has('uploads')) {
      const algorithm = (req.headers['x-amz-checksum-algorithm'] || '').toLowerCase() || null;
      const type = req.headers['x-amz-checksum-type'] || (algorithm ? 'COMPOSITE' : null);
      const id = `upload-${nextId++}`;
      uploads.set(id, { key, algorithm, type, parts: new Map() });
      const head = { 'content-type': 'application/xml' };
      if (algorithm) Object.assign(head, { 'x-amz-checksum-algorithm': algorithm.toUpperCase(), 'x-amz-checksum-type': type });
      res.writeHead(200, head);
      return res.end(`<?xml version="1.0" encoding="UTF-8"?><InitiateMultipartUploadResult><Bucket>${bucket}</Bucket><Key>${xmlEscape(key)}</Key><UploadId>${id}</UploadId></InitiateMultipartUploadResult>`);
    }
    if (req.method === 'POST' && q.has('uploadId')) {
      const upload = uploads.get(q.get('uploadId'));
      if (!upload) return s3Error(res, 404, 'NoSuchUpload', 'no such upload');
      const listed = [...data.toString('utf8').matchAll(/<Part>([\s\S]*?)<\/Part>/g)].map(([, part]) => {
        const field = (name) => (new RegExp(`<${name}>([^<]*)</${name}>`).exec(part) || [])[1];
        return { number: Number(field('PartNumber')), crc32: field('ChecksumCRC32'), crc32c: field('ChecksumCRC32C') };
      });
      const parts = [];
      for (const [i, item] of listed.entries()) {
        const part = upload.parts.get(item.number);
        if (!part || (i > 0 && item.number <= listed[i - 1].number)) return s3Error(res, 400, 'InvalidPartOrder', 'parts');
        if (upload.algorithm && upload.type === 'COMPOSITE' && item[upload.algorithm] !== part.checksums[upload.algorithm]) {
          log.push({ api: 's3', op: 'CompleteMultipartUpload part', algorithm: upload.algorithm, ok: false });
          return s3Error(res, 400, 'InvalidPart', `part ${item.number}'s checksum is not the one it was uploaded with`);
        }
        parts.push(part);
      }
      const whole = Buffer.concat(parts.map((part) => part.data));
      const result = {};
      if (upload.algorithm) {
        const algorithm = upload.algorithm;
        if (upload.type === 'FULL_OBJECT') {
          result.checksum = b64(crc(algorithm, whole));
          const given = req.headers[`x-amz-checksum-${algorithm}`];
          if (given !== undefined) {
            log.push({ api: 's3', op: 'CompleteMultipartUpload full object', algorithm, ok: given === result.checksum });
            if (given !== result.checksum) {
              return s3Error(res, 400, 'BadDigest', `The full-object ${algorithm.toUpperCase()} you specified did not match (${given} sent, ${result.checksum} calculated).`);
            }
          }
        } else {
          const rawSums = Buffer.concat(parts.map((part) => Buffer.from(part.checksums[algorithm], 'base64')));
          result.checksum = `${b64(crc(algorithm, rawSums))}-${parts.length}`;
        }
        result.tag = algorithm === 'crc32' ? 'ChecksumCRC32' : 'ChecksumCRC32C';
      }
      uploads.delete(q.get('uploadId'));
      s3.set(upload.key, { data: whole, checksums: upload.algorithm ? { [upload.algorithm]: result.checksum } : {} });
      res.writeHead(200, { 'content-type': 'application/xml' });
      const checksumXml = upload.algorithm ? `<${result.tag}>${result.checksum}</${result.tag}><ChecksumType>${upload.type}</ChecksumType>` : '';
      return res.end(
        `<?xml version="1.0" encoding="UTF-8"?><CompleteMultipartUploadResult><Location>http://127.0.0.1/${xmlEscape(upload.key)}</Location><Bucket>${bucket}</Bucket><Key>${xmlEscape(rest.join('/'))}</Key><ETag>"x-${parts.length}"</ETag>${checksumXml}</CompleteMultipartUploadResult>`,
      );
    }
    if (req.method === 'DELETE' && q.has('uploadId')) {
      uploads.delete(q.get('uploadId'));
      res.writeHead(204);
      return res.end();
    }
    if (req.method === 'GET' || req.method === 'HEAD') {
      const object = s3.get(key);
      if (!object) return s3Error(res, 404, 'NoSuchKey', 'The specified key does not exist.');
      const corrupt = faults.serveCorrupted || rest[0].startsWith('serve-corrupted');
      const body = corrupt ? flipBit(object.data) : object.data;
      faults.serveCorrupted = false;
      res.writeHead(200, { 'content-length': body.length, etag: '"e"', 'content-type': 'application/octet-stream', ...checksumHeaders(object.checksums) });
      return res.end(req.method === 'HEAD' ? undefined : body);
    }
    return s3Error(res, 501, 'NotImplemented', `${req.method} ${url.pathname}${url.search}`);
  }

  function gcsJson(res, status, body) {
    res.writeHead(status, { 'content-type': 'application/json' });
    res.end(JSON.stringify(body));
  }

  function gcsResource(bucket, name, data) {
    return {
      kind: 'storage#object', bucket, name, id: `${bucket}/${name}`, size: String(data.length), generation: '1',
      crc32c: b64(crc('crc32c', data)), md5Hash: crypto.createHash('md5').update(data).digest('base64'),
    };
  }

  // Stores an upload unless a checksum it was given is not the data's.
  function gcsStore(res, op, bucket, name, data, given) {
    if (given !== undefined && given !== null) {
      const own = b64(crc('crc32c', data));
      log.push({ api: 'gcs', op, algorithm: 'crc32c', ok: given === own });
      if (given !== own) return gcsJson(res, 400, { error: { code: 400, message: `Provided CRC32C "${given}" doesn't match calculated CRC32C "${own}".` } });
    }
    const stored = faults.storeCorrupted ? flipBit(data) : data;
    faults.storeCorrupted = false;
    gcs.set(`${bucket}/${name}`, stored);
    return gcsJson(res, 200, gcsResource(bucket, name, stored));
  }

  function googHashCrc(header) {
    const pair = String(header || '').split(',').map((s) => s.trim()).find((s) => s.startsWith('crc32c='));
    return pair ? pair.slice('crc32c='.length) : undefined;
  }

  async function handleGcs(req, res, url) {
    const body = await readBody(req);
    let m;
    if ((m = /^\/upload\/storage\/v1\/b\/([^/]+)\/o$/.exec(url.pathname)) && req.method === 'POST') {
      const bucket = m[1];
      const type = url.searchParams.get('uploadType');
      if (type === 'multipart') {
        const boundary = /boundary="?([^";]+)"?/.exec(req.headers['content-type'] || '')?.[1];
        const sections = body.toString('latin1').split(`--${boundary}`).slice(1, -1);
        const [metaPart, mediaPart] = sections.map((section) => {
          const split = section.indexOf('\r\n\r\n');
          return Buffer.from(section.slice(split + 4, section.length - 2), 'latin1');
        });
        const metadata = JSON.parse(metaPart.toString('utf8'));
        return gcsStore(res, 'multipart upload', bucket, metadata.name || url.searchParams.get('name'), mediaPart, metadata.crc32c);
      }
      if (type === 'resumable') {
        const metadata = body.length ? JSON.parse(body.toString('utf8')) : {};
        const id = `session-${nextId++}`;
        sessions.set(id, { bucket, name: metadata.name || url.searchParams.get('name'), given: metadata.crc32c, data: [] });
        res.writeHead(200, { location: `http://${req.headers.host}/upload/storage/v1/b/${bucket}/o?uploadType=resumable&upload_id=${id}` });
        return res.end();
      }
    }
    if (/^\/upload\/storage\/v1\/b\/[^/]+\/o$/.test(url.pathname) && req.method === 'PUT') {
      const session = sessions.get(url.searchParams.get('upload_id'));
      if (!session) return gcsJson(res, 404, { error: { code: 404, message: 'no such session' } });
      session.data.push(body);
      const range = /bytes (\d+)-(\d+)\/(\d+|\*)/.exec(req.headers['content-range'] || '');
      const total = range ? range[3] : null;
      const have = session.data.reduce((n, piece) => n + piece.length, 0);
      if (total === '*' || (total !== null && Number(total) > have)) {
        res.writeHead(308, { range: `bytes=0-${have - 1}` });
        return res.end();
      }
      sessions.delete(url.searchParams.get('upload_id'));
      const data = Buffer.concat(session.data);
      return gcsStore(res, 'resumable upload', session.bucket, session.name, data, googHashCrc(req.headers['x-goog-hash']) ?? session.given);
    }
    if ((m = /^\/storage\/v1\/b\/([^/]+)\/o\/(.+)$/.exec(url.pathname))) {
      const [, bucket, encoded] = m;
      const name = decodeURIComponent(encoded);
      const data = gcs.get(`${bucket}/${name}`);
      if (req.method === 'DELETE') {
        gcs.delete(`${bucket}/${name}`);
        res.writeHead(204);
        return res.end();
      }
      if (!data) return gcsJson(res, 404, { error: { code: 404, message: 'No such object' } });
      if (url.searchParams.get('alt') === 'media') {
        const sent = faults.serveCorrupted ? flipBit(data) : data;
        faults.serveCorrupted = false;
        const resource = gcsResource(bucket, name, data);
        // GCS sends the two hashes as two x-goog-hash headers.
        res.writeHead(200, [
          'content-type', 'application/octet-stream',
          'content-length', String(sent.length),
          'x-goog-hash', `crc32c=${resource.crc32c}`,
          'x-goog-hash', `md5=${resource.md5Hash}`,
          'x-goog-stored-content-encoding', 'identity',
          'x-goog-generation', '1',
        ]);
        return res.end(sent);
      }
      return gcsJson(res, 200, gcsResource(bucket, name, data));
    }
    return gcsJson(res, 501, { error: { code: 501, message: `${req.method} ${url.pathname}${url.search}` } });
  }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    cors(res);
    if (req.method === 'OPTIONS') {
      res.writeHead(200, {
        'access-control-allow-methods': 'GET, PUT, POST, DELETE, HEAD',
        'access-control-allow-headers': req.headers['access-control-request-headers'] || '*',
        'access-control-max-age': '600',
      });
      return res.end();
    }
    const gcsPath = url.pathname.startsWith('/storage/v1/') || url.pathname.startsWith('/upload/storage/v1/');
    (gcsPath ? handleGcs(req, res, url) : handleS3(req, res, url)).catch((error) => {
      if (!res.headersSent) res.writeHead(500, { 'content-type': 'text/plain' });
      res.end(String(error && error.stack));
    });
  });

  return {
    server,
    faults,
    log,
    s3,
    gcs,
    listen: () => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`))),
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(resolve);
    }),
    crc,
    b64,
  };
}

module.exports = { createServer, crc, b64 };

// `node test/storage-sdk/server.js` serves until killed, printing its address.
if (require.main === module) {
  const store = createServer();
  store.listen().then((address) => console.log(address));
}
