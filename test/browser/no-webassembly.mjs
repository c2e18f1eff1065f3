// The browser entries where the page has no WebAssembly (Chromium with
// --js-flags=--jitless): each import fails with the error that says so.
async function outcome(load) {
  try {
    await load();
    return 'loaded';
  } catch (error) {
    return { name: error.name, code: error.code, message: error.message };
  }
}

globalThis.report = {
  webAssembly: typeof WebAssembly,
  entry: await outcome(() => import('hwcrc')),
  hash: await outcome(() => import('hwcrc/hash')),
};
