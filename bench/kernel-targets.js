'use strict';
// The native targets of the kernel benchmark, as ratios measured in one run:
// crc_update (the entry the module's callbacks call, dispatch's pick) against
// ISA-L and, from memory, against a plain read loop; and the CRC-32C kernel
// against itself without its one-pass layouts (the structure before them)
// and, on Zen 5, without its software prefetch. Also prints the processor's family, its core
// clock as measured by the kernel benchmark, and the CRC-32C layout table
// of each CPU family (dispatch picks the same kernels by the family's
// feature bit; a native test keeps the two in agreement).
const { spawnSync } = require('node:child_process');

// [kind, length, least ratio to ISA-L, CPU family it is set for (0: any)]
const kIsalTargets = [
  ...[16, 64].map((n) => ['crc32c', n, 1.5, 0]),
  ...[256, 1024].map((n) => ['crc32c', n, 1.0, 0]),
  ...[65536, 1 << 20, 4 << 20].map((n) => ['crc32c', n, 1.25, 25]),
  ['crc32c', 65536, 1.45, 26], ['crc32c', 1 << 20, 1.65, 26], ['crc32c', 4 << 20, 1.55, 26],
  ...[16, 64, 256, 1024, 4096, 65536, 1 << 20, 4 << 20, 16 << 20].map((n) => ['crc32', n, 1.0, 0]),
];

// [kind, length, least ratio of crc_update's speed to the plain read loop's
// (512-bit loads, no software prefetch) over the same bytes, CPU family]
const kReadTargets = [['crc32c', 512 << 20, 0.95, 26]];

// Identical code timed twice in one run differs by up to this much, so a
// ratio to the earlier structure this close to 1 is "no slower".
const kSameCodeNoise = 0.02;

function info(exe) {
  const r = spawnSync(exe, ['--hwcrc-info'], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${exe} --hwcrc-info exited with ${r.status}`);
  return JSON.parse(r.stdout);
}

// groups: the kernel benchmark's rows by input and mode, each row
// { kind, who, runs: [ns per run] }.
function printKernelTargets(exe, groups, kernelRuns, { out, printTable, fmtRatio, sizeName }) {
  const cpu = info(exe);
  const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
  // The median over the runs of each run's ratio, with the range.
  const ratio = (length, mode, kind, slower, faster, fasterKind = kind) => {
    const g = groups.get(`${length}+0/${mode}`);
    const find = (k, who) => g?.rows.find((r) => r.kind === k && r.who === who);
    const a = find(kind, slower);
    const b = find(fasterKind, faster);
    if (!a || !b) return undefined;
    const perRun = a.runs.map((ns, i) => ns / b.runs[i]);
    return { ratio: median(perRun), low: Math.min(...perRun), high: Math.max(...perRun) };
  };
  const cell = (r, target) => {
    if (r === undefined) return '';
    const range = kernelRuns > 1 ? ` (${fmtRatio(r.low)}–${fmtRatio(r.high)})` : '';
    return `${fmtRatio(r.ratio)}${range} ${r.ratio >= target ? 'met' : 'short'}`;
  };

  out(`\n### CRC-32C layouts by CPU family\n\nThis processor: CPU family ${cpu.cpu_family}, core clock ${
    cpu.core_mhz} MHz (a chain of dependent additions, timed); dispatch picks ${cpu.dispatch.crc32} for CRC-32 and ${
    cpu.dispatch.crc32c} for CRC-32C. From "one pass from" to "one pass to" the kernel makes one pass: the folded ` +
    'part, then each `crc32` stream\'s own region; above it, stretches with prefetch.\n');
  printTable(['CPU family', 'kernel', 'accumulators × folds a round', 'streams × bytes a round', 'one pass from',
    'one pass to', 'in prefetched pieces', 'above the one pass'], cpu.layouts.map((l) => [
    l.cpu_family === 0 ? 'any other' : String(l.cpu_family), l.kernel, `${l.accumulators} × ${l.folds}`,
    `${l.streams} × ${l.stream_bytes} B`, sizeName(l.one_pass_from), sizeName(l.one_pass_to),
    l.prefetch_rounds ? `${sizeName(l.pieces_from)} to ${sizeName(l.pieces_to)} (${sizeName(l.piece)} each, ${
      l.prefetch_rounds} rounds ahead)` : '',
    l.halves_above ? `two halves side by side from ${sizeName(l.halves_above)}` : 'stretches, then folding alone']));

  out(`\n### Kernel targets\n\ncrc_update, the entry the module calls, as a ratio to ISA-L in this run (above 1 is faster)${
    kernelRuns > 1 ? `: the median over ${kernelRuns} runs of the kernel benchmark, and in brackets the lowest and highest run` : ''
  }. Targets set for another CPU family than this one (${cpu.cpu_family}) are left open.\n`);
  const rows = [];
  for (const [kind, length, target, family] of kIsalTargets) {
    const label = `${kind} ${sizeName(length)}`;
    const forFamily = family === 0 ? 'any' : String(family);
    if (family !== 0 && family !== cpu.cpu_family) {
      rows.push([label, forFamily, `≥ ${fmtRatio(target)}`, 'open: not this family', '']);
      continue;
    }
    rows.push([label, forFamily, `≥ ${fmtRatio(target)}`,
      cell(ratio(length, 'independent', kind, 'isa-l', 'crc_update'), target),
      cell(ratio(length, 'chained', kind, 'isa-l', 'crc_update'), target)]);
  }
  printTable(['kind, size', 'CPU family', 'target', 'independent calls', 'chained calls'], rows);

  out('\nFrom memory, crc_update\'s speed as a ratio to a plain read loop over the same bytes in this run (512-bit ' +
    'loads, no software prefetch; the read floor).\n');
  printTable(['kind, size', 'CPU family', 'target', 'independent calls'], kReadTargets.map(([kind, length, target,
    family]) => {
    const label = `${kind} ${sizeName(length)}`;
    if (family !== 0 && family !== cpu.cpu_family) return [label, String(family), `≥ ${target}`, 'open: not this family'];
    // The read's time over the kernel's is the kernel's speed over the read's.
    const r = ratio(length, 'independent', 'read', 'ceiling', 'crc_update', kind);
    return [label, String(family), `≥ ${target}`, cell(r, target)];
  }));

  // Every size, against the kernel without the one-pass layouts.
  const lengths = [...new Set([...groups.values()].filter((g) => g.offset === 0).map((g) => g.length))]
    .sort((a, b) => a - b);
  const before = lengths.map((length) => [`crc32c ${sizeName(length)}`,
    cell(ratio(length, 'independent', 'crc32c', 'x86-avx512-stretches', 'crc_update'), 1 - kSameCodeNoise),
    cell(ratio(length, 'chained', 'crc32c', 'x86-avx512-stretches', 'crc_update'), 1 - kSameCodeNoise)]);
  if (before.some((r) => r[1] !== '')) {
    out(`\nNo size slower than before: crc_update for CRC-32C as a ratio to the 512-bit kernel without its one-pass ` +
      `layouts (the structure before them), called directly; "met" from ${fmtRatio(1 - kSameCodeNoise)}, ` +
      'since identical code timed twice in one run differs by up to 2 %.\n');
    printTable(['kind, size', 'independent calls', 'chained calls'], before);
  }

  // Every size, against the Zen 5 kernel as it was before its software
  // prefetch and halves.
  const beforePrefetch = lengths.map((length) => [`crc32c ${sizeName(length)}`,
    cell(ratio(length, 'independent', 'crc32c', 'x86-avx512-zen5-hw-prefetch', 'crc_update'), 1 - kSameCodeNoise),
    cell(ratio(length, 'chained', 'crc32c', 'x86-avx512-zen5-hw-prefetch', 'crc_update'), 1 - kSameCodeNoise)]);
  if (cpu.cpu_family === 26 && beforePrefetch.some((r) => r[1] !== '')) {
    out('\nNo size slower than before the software prefetch: crc_update for CRC-32C as a ratio to the Zen 5 kernel ' +
      'with the hardware prefetcher alone (no prefetched pieces, folding alone above 16 MiB, no halves), called directly; "met" ' +
      `from ${fmtRatio(1 - kSameCodeNoise)}.\n`);
    printTable(['kind, size', 'independent calls', 'chained calls'], beforePrefetch);
  }
}

module.exports = { printKernelTargets };
