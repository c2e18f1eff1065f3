'use strict';
// Reads what the artifact check needs from a PE image (a Windows DLL): the
// COFF header, the optional header's flags, the sections, the imports and
// delay-load imports by DLL and the export names. Every read is bounds-checked: a damaged or truncated file
// gives an error naming what is out of place, never a wrong answer.

const MACHINES = { 0x8664: 'AMD64', 0xaa64: 'ARM64', 0x14c: 'I386' };
const IMAGE_FILE_DLL = 0x2000;
const PE32_PLUS = 0x20b;
const DLL_CHARACTERISTICS = {
  HIGH_ENTROPY_VA: 0x0020,
  DYNAMIC_BASE: 0x0040,
  NX_COMPAT: 0x0100,
};

class PeError extends Error {}

function reader(bytes) {
  const need = (offset, size, what) => {
    if (!Number.isSafeInteger(offset) || offset < 0 || offset + size > bytes.length) {
      throw new PeError(`${what} at ${offset} lies outside the ${bytes.length}-byte file`);
    }
  };
  return {
    u16(offset, what) { need(offset, 2, what); return bytes.readUInt16LE(offset); },
    u32(offset, what) { need(offset, 4, what); return bytes.readUInt32LE(offset); },
    u64(offset, what) { need(offset, 8, what); return bytes.readBigUInt64LE(offset); },
    bytes(offset, size, what) { need(offset, size, what); return bytes.subarray(offset, offset + size); },
    string(offset, what) {
      need(offset, 1, what);
      const end = bytes.indexOf(0, offset);
      if (end < 0) throw new PeError(`${what} at ${offset} has no terminator`);
      return bytes.toString('latin1', offset, end);
    },
  };
}

function parsePe(bytes) {
  const r = reader(bytes);
  if (r.u16(0, 'the DOS header') !== 0x5a4d) throw new PeError('not a PE file: no MZ header');
  const pe = r.u32(0x3c, 'the PE header offset');
  if (r.u32(pe, 'the PE signature') !== 0x4550) throw new PeError('not a PE file: no PE signature');
  const coff = pe + 4;
  const machineCode = r.u16(coff, 'the machine');
  const sectionCount = r.u16(coff + 2, 'the section count');
  const optionalSize = r.u16(coff + 16, 'the optional header size');
  const characteristics = r.u16(coff + 18, 'the characteristics');
  const optional = coff + 20;
  const magic = r.u16(optional, 'the optional header');
  if (magic !== PE32_PLUS) throw new PeError(`optional header magic is 0x${magic.toString(16)}, not PE32+`);
  const dllCharacteristics = r.u16(optional + 70, 'the DLL characteristics');
  const directoryCount = r.u32(optional + 108, 'the data directory count');
  const directory = (index) =>
    index < directoryCount
      ? { rva: r.u32(optional + 112 + 8 * index, 'a data directory'), size: r.u32(optional + 116 + 8 * index, 'a data directory') }
      : { rva: 0, size: 0 };

  const sections = [];
  const table = optional + optionalSize;
  for (let i = 0; i < sectionCount; i++) {
    const at = table + 40 * i;
    const section = {
      name: r.bytes(at, 8, 'a section header').toString('latin1').replace(/\0+$/, ''),
      virtualSize: r.u32(at + 8, 'a section header'),
      rva: r.u32(at + 12, 'a section header'),
      rawSize: r.u32(at + 16, 'a section header'),
      rawOffset: r.u32(at + 20, 'a section header'),
    };
    if (section.rawSize > 0 && section.rawOffset + section.rawSize > bytes.length) {
      throw new PeError(`section ${i} ends at ${section.rawOffset + section.rawSize}, past the ${bytes.length}-byte file`);
    }
    sections.push(section);
  }
  const offsetOf = (rva, what) => {
    for (const s of sections) {
      if (rva >= s.rva && rva < s.rva + Math.max(s.virtualSize, s.rawSize) && rva - s.rva < s.rawSize) {
        return s.rawOffset + (rva - s.rva);
      }
    }
    throw new PeError(`${what} (address 0x${rva.toString(16)}) is in no section's file data`);
  };

  // The names (or ordinals) of one DLL's imports, from its lookup table.
  const importNames = (tableRva, dll) => {
    const functions = [];
    for (let t = offsetOf(tableRva, `the imports from ${dll}`); ; t += 8) {
      const entry = r.u64(t, `the imports from ${dll}`);
      if (entry === 0n) break;
      if (entry >> 63n) functions.push(`#${Number(entry & 0xffffn)}`);
      else functions.push(r.string(offsetOf(Number(entry & 0x7fffffffn), 'an import name') + 2, 'an import name'));
    }
    return functions;
  };

  const imports = [];
  const importDirectory = directory(1);
  if (importDirectory.rva !== 0) {
    for (let at = offsetOf(importDirectory.rva, 'the import directory'); ; at += 20) {
      const lookup = r.u32(at, 'an import descriptor');
      const nameRva = r.u32(at + 12, 'an import descriptor');
      const thunks = r.u32(at + 16, 'an import descriptor');
      if (lookup === 0 && nameRva === 0 && thunks === 0) break;
      const dll = r.string(offsetOf(nameRva, 'an imported DLL name'), 'an imported DLL name');
      imports.push({ dll, functions: importNames(lookup || thunks, dll) });
    }
  }

  // Delay-load imports: bound by a helper in the image at the first call.
  const delayImports = [];
  const delayDirectory = directory(13);
  if (delayDirectory.rva !== 0) {
    for (let at = offsetOf(delayDirectory.rva, 'the delay import directory'); ; at += 32) {
      const attributes = r.u32(at, 'a delay import descriptor');
      const nameRva = r.u32(at + 4, 'a delay import descriptor');
      const namesRva = r.u32(at + 16, 'a delay import descriptor');
      if (attributes === 0 && nameRva === 0 && namesRva === 0) break;
      // Bit 0 set: the fields are addresses relative to the image, as every
      // linker since Visual C++ 7 writes them.
      if ((attributes & 1) === 0) throw new PeError('a delay import descriptor holds absolute addresses');
      const dll = r.string(offsetOf(nameRva, 'a delay-imported DLL name'), 'a delay-imported DLL name');
      delayImports.push({ dll, functions: importNames(namesRva, dll) });
    }
  }

  const exports = [];
  const exportDirectory = directory(0);
  if (exportDirectory.rva !== 0) {
    const at = offsetOf(exportDirectory.rva, 'the export directory');
    const functionCount = r.u32(at + 20, 'the export directory');
    const nameCount = r.u32(at + 24, 'the export directory');
    const names = nameCount ? offsetOf(r.u32(at + 32, 'the export directory'), 'the export names') : 0;
    for (let i = 0; i < nameCount; i++) {
      exports.push(r.string(offsetOf(r.u32(names + 4 * i, 'the export names'), 'an export name'), 'an export name'));
    }
    // Exports by ordinal alone have no name: they count as extra exports.
    for (let i = nameCount; i < functionCount; i++) exports.push(`#${i}`);
  }

  return {
    machine: MACHINES[machineCode] ?? `0x${machineCode.toString(16)}`,
    dll: (characteristics & IMAGE_FILE_DLL) !== 0,
    dllCharacteristics,
    // Each section's name and file data (at most its size in memory).
    sections: sections.map((s) => ({
      name: s.name,
      data: bytes.subarray(s.rawOffset, s.rawOffset + Math.min(s.rawSize, s.virtualSize || s.rawSize)),
    })),
    imports,
    delayImports,
    exports,
  };
}

module.exports = { parsePe, PeError, DLL_CHARACTERISTICS };
