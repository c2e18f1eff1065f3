// ESM entry. Node cannot see the names a native module exports, so an
// `import { crc32 } from 'hwcrc'` needs them spelled out here. The default
// export is the module's own exports object, the one require('hwcrc') gives.
// A static import, so that bundlers follow it into the CommonJS entry.
import hwcrc from './index.js';

export const crc32 = hwcrc.crc32;
export const crc32c = hwcrc.crc32c;
export default hwcrc;
