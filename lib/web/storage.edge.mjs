// `hwcrc/storage` in workerd and its kin: lib/extras/storage-core.js over
// the edge entry's functions and the web checksum transform.
import { crc32, crc32c } from './edge.mjs';
import { createChecksumTransform } from './hash.edge.mjs';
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
