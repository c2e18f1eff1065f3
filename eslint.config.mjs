// JavaScript lint: the recommended rules only, with Node's globals (a browser's
// for the browser pages). Files are CommonJS unless they are .mjs.
import js from '@eslint/js';
import globals from 'globals';

export default [
  // The Next.js app of the frameworks fixture is JSX, which Next.js compiles.
  { ignores: ['node_modules/', 'build/', 'build-*/', 'prebuilds/', 'npm/', 'third_party/', 'wasm/', 'test/fixtures/frameworks/app/'] },
  js.configs.recommended,
  {
    files: ['**/*.js', '**/*.cjs'],
    languageOptions: { sourceType: 'commonjs', ecmaVersion: 'latest', globals: globals.node },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', ecmaVersion: 'latest', globals: globals.node },
  },
  {
    // What runs in a browser page.
    files: ['lib/web/browser.mjs', 'lib/*.browser.mjs', 'bench/wasm-page.mjs', 'test/browser/page.mjs'],
    languageOptions: { globals: globals.browser },
  },
  {
    // The benchmark's side that runs in Bun.
    files: ['bench/bun.js'],
    languageOptions: { globals: { Bun: 'readonly' } },
  },
];
