'use strict';
// Reads the environment for the package. A runtime that guards it (Deno
// without --allow-env for the name) throws on the read; a variable that may
// not be read counts as unset, so the package runs with fewer permissions
// instead of failing to load.
function env(name) {
  try {
    const value = process.env[name];
    return typeof value === 'string' ? value : undefined;
  } catch {
    return undefined;
  }
}

module.exports = { env };
