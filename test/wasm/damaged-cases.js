'use strict';
// What an entry does over one of the damaged builds of damaged_build.cc, as a
// JSON-able report, the same in Node.js, in a browser module and in workerd:
// the functions and the hash streams at the length where the build goes
// wrong, and after it. Uses nothing of Node.js.

function outcome(fn) {
  try {
    return { value: fn() };
  } catch (error) {
    return { name: error && error.name, code: error && error.code, message: error && error.message };
  }
}

const oneChunk = (chunk) =>
  new ReadableStream({
    start(controller) {
      controller.enqueue(chunk);
      controller.close();
    },
  });

// `hwcrc`: { crc32, crc32c }; `api`: the entry's `hwcrc/hash`.
async function damagedReport(hwcrc, api) {
  const bytes = outcome(() => hwcrc.crc32(new Uint8Array(2528)));
  // After the failure: a string (encoded piece by piece into the scratch
  // buffer), and a view again.
  const text = outcome(() => hwcrc.crc32c('x'.repeat(3000)));
  const again = outcome(() => hwcrc.crc32c(new Uint8Array(2528)));
  const transform = api.createChecksumTransform('crc32c');
  const piped = await oneChunk(new Uint8Array(2528))
    .pipeThrough(transform)
    .pipeTo(new WritableStream())
    .then(
      () => 'ended',
      (error) => error && error.code,
    );
  const read = await api.hashStream('crc32', oneChunk(new Uint8Array(2528))).then(
    (hash) => hash.digest(),
    (error) => error && error.code,
  );
  return { bytes, text, again, stream: { piped, digest: outcome(() => transform.digest()).code, read } };
}

// The damaged builds, by DAMAGE, with what every entry must give: the import
// refused, or the report above. `reference` is the bitwise one.
function damagedBuilds(reference) {
  const noWasm = (cause) => ({ name: 'Error', code: 'HWCRC_NO_WASM', message: `hwcrc: the WebAssembly build is damaged (${cause})` });
  const streamFailed = { piped: 'HWCRC_NO_WASM', digest: 'HWCRC_NO_WASM', read: 'HWCRC_NO_WASM' };
  const grew = noWasm('its memory grew');
  const trap = noWasm('RuntimeError: memory access out of bounds');
  return [
    { damage: 1, label: 'traps at every call', refused: noWasm('RuntimeError: unreachable') },
    {
      damage: 2,
      label: 'reads past its memory at 2528 bytes',
      report: { bytes: trap, text: { value: reference.crc32c(new TextEncoder().encode('x'.repeat(3000))) >>> 0 }, again: trap, stream: streamFailed },
    },
    { damage: 3, label: 'grows its memory at 2528 bytes', report: { bytes: grew, text: grew, again: grew, stream: streamFailed } },
    // The start-up check's inputs are fixed, and never reach its loop: the
    // import ends. (A call at 2528 bytes would not.)
    { damage: 4, label: 'loops at 2528 bytes', report: null },
  ];
}

module.exports = { damagedReport, damagedBuilds };
