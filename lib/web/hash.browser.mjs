// `hwcrc/hash` in a browser: the hash objects and WHATWG streams of
// lib/extras/web-hash.js over the browser entry's functions.
import { crc32, crc32c } from './browser.mjs';
import webHashModule from '../extras/web-hash.js';

const web = webHashModule.webHash({ crc32, crc32c });
export const { Hash, createHash, getHashes, createChecksumTransform, hashStream } = web;
