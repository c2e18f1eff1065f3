// `hwcrc/hash` in workerd and its kin: the hash objects and WHATWG streams of
// lib/extras/web-hash.js over the edge entry's functions.
import { crc32, crc32c } from './edge.mjs';
import webHashModule from '../extras/web-hash.js';

const web = webHashModule.webHash({ crc32, crc32c });
export const { Hash, createHash, getHashes, createChecksumTransform, hashStream } = web;
