'use strict';
// Reads PE images (Windows DLLs). The loader reads the headers through a
// reader of its own before a DLL reaches the dynamic loader; the artifact
// check reads a whole image from a buffer (readImage): the sections, the
// imports and delay-load imports by DLL and the export names. Every read is
// bounds-checked: a damaged or truncated file gives an error naming what is
// out of place, never a wrong answer.
//
// A reader is { size, read(offset, length) }: read returns that many bytes
// and throws when the file is too short for them.

// process.arch -> the COFF header's machine.
const PE_MACHINES = { x64: 0x8664, arm64: 0xaa64, ia32: 0x14c, arm: 0x1c4 };
const IMAGE_FILE_DLL = 0x2000;
const PE32_PLUS = 0x20b;
const DLL_CHARACTERISTICS = {
  HIGH_ENTROPY_VA: 0x0020,
  DYNAMIC_BASE: 0x0040,
  NX_COMPAT: 0x0100,
};

function machineName(code) {
  return Object.keys(PE_MACHINES).find((arch) => PE_MACHINES[arch] === code) ?? `machine ${code}`;
}

// The DOS stub's pointer and the COFF header after the PE signature, or a
// refusal when the file is no PE image.
function coffHeader(reader) {
  const dos = reader.read(0, 64);
  if (dos.toString('latin1', 0, 2) !== 'MZ') return { refusal: 'not a Windows DLL' };
  const pe = dos.readUInt32LE(0x3c);
  const coff = reader.read(pe, 24);
  if (coff.toString('latin1', 0, 4) !== 'PE\0\0') return { refusal: 'not a Windows DLL' };
  return {
    pe,
    machine: coff.readUInt16LE(4),
    sectionCount: coff.readUInt16LE(6),
    // The COFF symbol table (an unstripped image's) and its entry count.
    symbols: coff.readUInt32LE(12),
    symbolCount: coff.readUInt32LE(16),
    optionalSize: coff.readUInt16LE(20),
    dll: (coff.readUInt16LE(22) & IMAGE_FILE_DLL) !== 0,
  };
}

function optionalHeader(reader, coff) {
  return reader.read(coff.pe + 24, coff.optionalSize);
}

// Each section header's name, addresses and file range.
function sectionHeaders(reader, coff) {
  const table = reader.read(coff.pe + 24 + coff.optionalSize, 40 * coff.sectionCount);
  const sections = [];
  for (let i = 0; i < coff.sectionCount; i++) {
    const at = 40 * i;
    sections.push({
      name: table.toString('latin1', at, at + 8).replace(/\0+$/, ''),
      virtualSize: table.readUInt32LE(at + 8),
      rva: table.readUInt32LE(at + 12),
      rawSize: table.readUInt32LE(at + 16),
      rawOffset: table.readUInt32LE(at + 20),
    });
  }
  return sections;
}

// A refusal of the whole-image reader, made when it is thrown rather than as
// a class at load: the loader requires this file, and loads even where the
// global Error has been replaced.
const REFUSAL = Symbol('PE refusal');
function peError(message) {
  const error = new Error(message);
  error[REFUSAL] = true;
  return error;
}
const isPeError = (error) => error !== null && typeof error === 'object' && error[REFUSAL] === true;

// A reader over a whole file in memory, whose refusals say what was read.
function bufferReader(bytes) {
  const need = (offset, size, what) => {
    if (!Number.isSafeInteger(offset) || offset < 0 || offset + size > bytes.length) {
      throw peError(`${what} at ${offset} lies outside the ${bytes.length}-byte file`);
    }
  };
  return {
    size: bytes.length,
    read(offset, size, what = 'the headers') { need(offset, size, what); return bytes.subarray(offset, offset + size); },
    u16(offset, what) { need(offset, 2, what); return bytes.readUInt16LE(offset); },
    u32(offset, what) { need(offset, 4, what); return bytes.readUInt32LE(offset); },
    u64(offset, what) { need(offset, 8, what); return bytes.readBigUInt64LE(offset); },
    string(offset, what) {
      need(offset, 1, what);
      const end = bytes.indexOf(0, offset);
      if (end < 0) throw peError(`${what} at ${offset} has no terminator`);
      return bytes.toString('latin1', offset, end);
    },
  };
}

// The whole image as the artifact check reads it: machine (the COFF code),
// whether it is a DLL, the DLL characteristics, each section's name and file
// data, the imports and delay-load imports ({ dll, functions }) and the
// export names. Throws a peError for anything out of place.
function readImage(bytes) {
  const r = bufferReader(bytes);
  const coff = coffHeader(r);
  if (coff.refusal) throw peError(coff.refusal);
  const optional = coff.pe + 24;
  const magic = r.u16(optional, 'the optional header');
  if (magic !== PE32_PLUS) throw peError(`optional header magic is 0x${magic.toString(16)}, not PE32+`);
  const dllCharacteristics = r.u16(optional + 70, 'the DLL characteristics');
  const directoryCount = r.u32(optional + 108, 'the data directory count');
  const directory = (index) =>
    index < directoryCount
      ? { rva: r.u32(optional + 112 + 8 * index, 'a data directory'), size: r.u32(optional + 116 + 8 * index, 'a data directory') }
      : { rva: 0, size: 0 };

  r.read(optional + coff.optionalSize, 40 * coff.sectionCount, 'the section headers');
  const sections = sectionHeaders(r, coff);
  sections.forEach((section, i) => {
    if (section.rawSize > 0 && section.rawOffset + section.rawSize > bytes.length) {
      throw peError(`section ${i} ends at ${section.rawOffset + section.rawSize}, past the ${bytes.length}-byte file`);
    }
  });
  const offsetOf = (rva, what) => {
    for (const s of sections) {
      if (rva >= s.rva && rva < s.rva + Math.max(s.virtualSize, s.rawSize) && rva - s.rva < s.rawSize) {
        return s.rawOffset + (rva - s.rva);
      }
    }
    throw peError(`${what} (address 0x${rva.toString(16)}) is in no section's file data`);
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
      if ((attributes & 1) === 0) throw peError('a delay import descriptor holds absolute addresses');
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
    machine: coff.machine,
    dll: coff.dll,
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

module.exports = {
  PE_MACHINES, DLL_CHARACTERISTICS, isPeError, machineName, coffHeader, optionalHeader, sectionHeaders, readImage,
};
