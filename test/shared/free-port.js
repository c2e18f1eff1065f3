'use strict';
// A TCP port on 127.0.0.1 free a moment ago, for a server another process
// starts (it may be taken in between; the callers' servers fail loudly then).
const net = require('node:net');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer().once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

module.exports = { freePort };
