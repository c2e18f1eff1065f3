// `hwcrc/storage` in a browser: lib/extras/storage-core.js over the browser
// entry's functions and the web checksum transform.
import { crc32, crc32c } from './browser.mjs';
import { createChecksumTransform } from './hash.browser.mjs';
import storageModule from '../extras/storage-core.js';

const core = storageModule.storage({ crc32, crc32c }, { createChecksumTransform });
export const {
  AwsCrc32,
  AwsCrc32c,
  checksumAlgorithms,
  Crc32cValidator,
  crc32cGenerator,
  combineParts,
  fullObjectChecksum,
  compositeChecksum,
  encodeChecksum,
  decodeChecksum,
  parseChecksumHeader,
  amzChecksumHeaders,
  parseAmzChecksum,
  googHashHeader,
  parseGoogHash,
  createVerifyTransform,
} = core;
