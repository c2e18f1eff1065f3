// The web stream tests alone under Deno, loaded as the Deno leg of the
// runtime matrix loads the whole suite (deno-suite.mjs):
//   deno test -A test/runtimes/deno-web-stream.mjs
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
require('../js/extras/web-stream.test.js');
