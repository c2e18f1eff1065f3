'use strict';
// Reads the files the package itself depends on (a native binary, the
// manifests beside it, the WebAssembly build and its integrity record) only
// when they are regular files of a bounded size, and a native module's own
// headers before it is handed to the dynamic loader. (One module for both:
// each file on the path of the first require costs start-up time.)
//
// A file is opened non-blocking, so a FIFO named in its place cannot stall
// the open, and judged by fstat on that descriptor, so what is read is what
// was checked. A refusal is an Error whose message says what the file is
// instead ("a FIFO, not a regular file", "larger than 67108864 bytes") and
// whose `reason` holds the same words.
//
// A binary must be a shared object of this process's platform and
// architecture, and long enough for every segment and section its headers
// declare. A truncated file would otherwise be mapped and fault (SIGBUS)
// inside `require`, and a file for another architecture gives the loader's
// misleading "No such file or directory".
const fs = require('node:fs');

// Windows has no O_NONBLOCK, and no FIFO at a path either.
const NONBLOCK = fs.constants.O_NONBLOCK ?? 0;

function kind(stat) {
  if (stat.isDirectory()) return 'a directory';
  if (stat.isFIFO()) return 'a FIFO';
  if (stat.isSocket()) return 'a socket';
  if (stat.isCharacterDevice()) return 'a character device';
  if (stat.isBlockDevice()) return 'a block device';
  return 'not a plain file';
}

function refusal(reason, code) {
  const error = new Error(reason);
  error.reason = reason;
  error.code = code;
  return error;
}

// { fd, size } of a regular file no larger than `limit` bytes, opened for
// reading; the caller closes fd. Throws a refusal otherwise.
function openRegularFile(file, limit) {
  let fd;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | NONBLOCK);
  } catch (error) {
    if (error.code === 'ENOENT') throw refusal('not found', 'ENOENT');
    throw refusal(`cannot be read (${error.code ?? error.message})`, error.code);
  }
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile()) throw refusal(`${kind(stat)}, not a regular file`, 'HWCRC_NOT_REGULAR_FILE');
    if (stat.size > limit) throw refusal(`larger than ${limit} bytes`, 'HWCRC_FILE_TOO_LARGE');
    return { fd, size: stat.size };
  } catch (error) {
    fs.closeSync(fd);
    if (error.reason) throw error;
    throw refusal(`cannot be read (${error.code ?? error.message})`, error.code);
  }
}

// The whole of a regular file no larger than `limit` bytes, as a Buffer. A
// file that changes size while it is read is refused rather than half read.
function readRegularFile(file, limit) {
  const { fd, size } = openRegularFile(file, limit);
  try {
    const bytes = Buffer.alloc(size);
    let done = 0;
    while (done < size) {
      const n = fs.readSync(fd, bytes, done, size - done, done);
      if (n === 0) throw refusal('shrank while it was read', 'HWCRC_FILE_CHANGED');
      done += n;
    }
    return bytes;
  } catch (error) {
    if (error.reason) throw error;
    throw refusal(`cannot be read (${error.code ?? error.message})`, error.code);
  } finally {
    fs.closeSync(fd);
  }
}

// pe.js is read only for a Windows DLL: elsewhere the first require does
// not compile it.

// This process's byte order, without loading node:os for it.
const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
// No build of the module comes near this; a larger file is not one.
const BINARY_LIMIT = 64 * 1024 * 1024;

// process.arch -> ELF e_machine and word size (the PE machines are pe.js's).
const ARCHITECTURES = {
  x64: { elf: 62, bits: 64 },
  arm64: { elf: 183, bits: 64 },
  ia32: { elf: 3, bits: 32 },
  arm: { elf: 40, bits: 32 },
  riscv64: { elf: 243, bits: 64 },
  ppc64: { elf: 21, bits: 64 },
  s390x: { elf: 22, bits: 64 },
  loong64: { elf: 258, bits: 64 },
};
const ELF_PLATFORMS = new Set(['linux', 'android', 'freebsd', 'openbsd', 'netbsd', 'sunos']);

function archNamed(machine) {
  const name = Object.keys(ARCHITECTURES).find((arch) => ARCHITECTURES[arch].elf === machine);
  return name ?? `machine ${machine}`;
}

// Reads byte ranges of an open file, refusing any that the file is too short
// for. The first 4 KiB, where the ELF header and the program headers are, is
// read once and served from memory (a read less for each, on the first
// require's path); further ranges are read as asked.
const HEAD = 4096;
class FileReader {
  constructor(fd, size) {
    this.fd = fd;
    this.size = size;
    this.head = null;
  }

  covers(offset, length) {
    return offset + length <= this.size;
  }

  read(offset, length) {
    if (!this.covers(offset, length)) {
      throw new Truncated(offset + length, this.size);
    }
    if (offset + length <= HEAD) {
      if (this.head === null) {
        this.head = Buffer.alloc(Math.min(this.size, HEAD));
        fs.readSync(this.fd, this.head, 0, this.head.length, 0);
      }
      return this.head.subarray(offset, offset + length);
    }
    const buffer = Buffer.alloc(length);
    fs.readSync(this.fd, buffer, 0, length, offset);
    return buffer;
  }
}

class Truncated {
  constructor(needed, size) {
    this.reason = `truncated: its headers need ${needed} bytes, the file has ${size}`;
  }
}

// The ELF header's fields, with readers for the file's byte order and word
// size, or a reason why the file is no ELF file this code can read.
function elfHeader(reader) {
  const ident = reader.read(0, 16);
  const bits = ident[4] === 1 ? 32 : ident[4] === 2 ? 64 : 0;
  const little = ident[5] === 1;
  if (!bits || (ident[5] !== 1 && ident[5] !== 2)) return { refusal: 'an ELF file of unknown class or byte order' };
  const wide = bits === 64;
  const header = reader.read(0, wide ? 64 : 52);
  const u16 = (b, at) => (little ? b.readUInt16LE(at) : b.readUInt16BE(at));
  const u32 = (b, at) => (little ? b.readUInt32LE(at) : b.readUInt32BE(at));
  // 64-bit fields as two halves: exact up to 2^53, and no BigInt per field.
  const addr = (b, at) => {
    if (!wide) return u32(b, at);
    return little ? b.readUInt32LE(at + 4) * 0x100000000 + b.readUInt32LE(at)
      : b.readUInt32BE(at) * 0x100000000 + b.readUInt32BE(at + 4);
  };
  const [phentsize, phnum, shentsize] = wide ? [u16(header, 54), u16(header, 56), u16(header, 58)]
    : [u16(header, 42), u16(header, 44), u16(header, 46)];
  return {
    bits, little, wide, u16, u32, addr,
    type: u16(header, 16),
    machine: u16(header, 18),
    phoff: addr(header, wide ? 32 : 28),
    shoff: addr(header, wide ? 40 : 32),
    phentsize, phnum, shentsize,
    shnum: u16(header, wide ? 60 : 48),
  };
}

// Each program header as { type, offset, filesz }.
function programHeaders(reader, elf) {
  const { wide, u32, addr, phentsize, phnum } = elf;
  const table = reader.read(elf.phoff, phentsize * phnum);
  const headers = [];
  for (let i = 0; i < phnum; i++) {
    const at = i * phentsize;
    headers.push({
      type: u32(table, at),
      offset: wide ? addr(table, at + 8) : u32(table, at + 4),
      filesz: wide ? addr(table, at + 32) : u32(table, at + 16),
    });
  }
  return headers;
}

function checkElf(reader, arch) {
  const elf = elfHeader(reader);
  if (elf.refusal) return elf.refusal;
  const { bits, little, wide, u32, addr, machine, shoff, shentsize } = elf;
  const wanted = ARCHITECTURES[arch];
  if (!wanted || machine !== wanted.elf) return `built for ${archNamed(machine)}, not ${arch}`;
  if (bits !== wanted.bits) return `a ${bits}-bit ELF file, not ${wanted.bits}-bit`;
  if (LITTLE_ENDIAN !== little) return 'an ELF file of the other byte order';
  if (elf.type !== 3) return 'an ELF file that is not a shared object';
  let shnum = elf.shnum;

  for (const { offset, filesz } of programHeaders(reader, elf)) {
    if (filesz && !reader.covers(offset, filesz)) throw new Truncated(offset + filesz, reader.size);
  }

  if (shoff === 0) return null;
  // More sections than fit e_shnum: the count is section 0's size.
  if (shnum === 0) shnum = wide ? addr(reader.read(shoff, shentsize), 32) : u32(reader.read(shoff, shentsize), 20);
  const sections = reader.read(shoff, shentsize * shnum);
  for (let i = 0; i < shnum; i++) {
    const at = i * shentsize;
    const type = u32(sections, at + 4);
    if (type === 8) continue; // SHT_NOBITS: no bytes in the file
    const offset = wide ? addr(sections, at + 24) : u32(sections, at + 16);
    const size = wide ? addr(sections, at + 32) : u32(sections, at + 20);
    if (size && !reader.covers(offset, size)) throw new Truncated(offset + size, reader.size);
  }
  return null;
}

function checkPe(reader, arch) {
  const { PE_MACHINES, machineName, coffHeader, optionalHeader, sectionHeaders } = require('./pe.js');
  const coff = coffHeader(reader);
  if (coff.refusal) return coff.refusal;
  const wanted = PE_MACHINES[arch];
  if (wanted === undefined || coff.machine !== wanted) return `built for ${machineName(coff.machine)}, not ${arch}`;
  if (!coff.dll) return 'a Windows executable, not a DLL';
  const optional = optionalHeader(reader, coff);
  if (coff.optionalSize >= 64) {
    const headersSize = optional.readUInt32LE(60);
    if (!reader.covers(0, headersSize)) throw new Truncated(headersSize, reader.size);
  }
  for (const { rawSize, rawOffset } of sectionHeaders(reader, coff)) {
    if (rawSize && !reader.covers(rawOffset, rawSize)) throw new Truncated(rawOffset + rawSize, reader.size);
  }
  // An unstripped DLL's COFF symbols, and the string table after them.
  if (coff.symbols) {
    const strings = coff.symbols + 18 * coff.symbolCount;
    const stringsSize = reader.read(strings, 4).readUInt32LE(0);
    if (!reader.covers(strings, stringsSize)) throw new Truncated(strings + stringsSize, reader.size);
  }
  return null;
}

// null if `file` may be loaded by this process, otherwise why not.
// A FIFO, a device or a directory in its place is refused before any read.
function checkBinary(file, platform = process.platform, arch = process.arch) {
  let fd;
  let size;
  try {
    ({ fd, size } = openRegularFile(file, BINARY_LIMIT));
  } catch (error) {
    return error.reason ?? `cannot be read (${error.code ?? error.message})`;
  }
  try {
    const reader = new FileReader(fd, size);
    const start = reader.read(0, Math.min(size, 4)).toString('latin1');
    const elf = start === '\x7fELF';
    const mz = start.startsWith('MZ');
    // Shorter than the magic number it begins with.
    const cut = (magic) => start.length < magic.length && magic.startsWith(start);
    if (platform === 'win32') {
      if (mz) return checkPe(reader, arch);
      if (cut('MZ')) return new Truncated(2, size).reason;
      return elf ? 'an ELF file, not a Windows DLL' : 'not a Windows DLL';
    }
    if (ELF_PLATFORMS.has(platform)) {
      if (elf) return checkElf(reader, arch);
      if (cut('\x7fELF')) return new Truncated(4, size).reason;
      return mz ? 'a Windows DLL, not an ELF shared object' : 'not an ELF file';
    }
    // No reader for this platform's format: the dynamic loader judges it.
    return null;
  } catch (error) {
    if (error instanceof Truncated) return error.reason;
    return `cannot be read (${error.code ?? error.message})`;
  } finally {
    fs.closeSync(fd);
  }
}

// The program interpreter (PT_INTERP) that an ELF executable names, such as
// /lib64/ld-linux-x86-64.so.2 or /lib/ld-musl-aarch64.so.1; null for a
// static executable, or a file that is none or cannot be read.
function elfInterpreter(file) {
  let opened;
  try {
    opened = openRegularFile(file, Number.MAX_SAFE_INTEGER);
  } catch {
    return null;
  }
  try {
    const reader = new FileReader(opened.fd, opened.size);
    if (reader.read(0, 4).toString('latin1') !== '\x7fELF') return null;
    const elf = elfHeader(reader);
    if (elf.refusal) return null;
    const interp = programHeaders(reader, elf).find((header) => header.type === 3);
    if (!interp || interp.filesz === 0 || interp.filesz > 4096) return null;
    const text = reader.read(interp.offset, interp.filesz).toString('latin1');
    const end = text.indexOf('\0');
    return end < 0 ? text : text.slice(0, end);
  } catch {
    return null;
  } finally {
    fs.closeSync(opened.fd);
  }
}

module.exports = { checkBinary, elfInterpreter, openRegularFile, readRegularFile };
