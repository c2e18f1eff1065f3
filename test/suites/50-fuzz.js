'use strict';
// libFuzzer targets in fuzz/, built with clang under ASan and UBSan, each run
// for a fixed time (HWCRC_FUZZ_SECONDS, default 60) from its committed seed
// corpus. A finding fails the suite; its input is kept in build/fuzz-findings/.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { suite, run, fail, tail, which, needTools, repo } = require('../harness');

const seconds = process.env.HWCRC_FUZZ_SECONDS || '60';
const dir = 'build/cmake-fuzz';
const findings = 'build/fuzz-findings';

suite('50-fuzz', async () => {
  needTools('clang', 'clang++', 'cmake');
  const resource = (await run('clang', ['-print-resource-dir'], { capture: true })).stdout.trim();
  const machine = (await run('uname', ['-m'], { capture: true })).stdout.trim();
  if (!fs.existsSync(path.join(resource, 'lib/linux', `libclang_rt.fuzzer-${machine}.a`))) {
    fail("clang's libFuzzer runtime is missing (Debian: libclang-rt-14-dev)");
  }

  const generator = which('ninja') ? ['-G', 'Ninja'] : [];
  fs.mkdirSync(path.join(repo, 'build'), { recursive: true });
  await run('cmake', ['-S', '.', '-B', dir, ...generator, '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
    '-DHWCRC_BUILD_FUZZERS=ON', '-DHWCRC_SANITIZE=address,undefined'], {
    env: { CC: 'clang', CXX: 'clang++' },
    log: `${dir}.log`,
    name: 'the fuzzers\' configure',
  });

  const fuzzers = fs.readdirSync(path.join(repo, 'fuzz'))
    .filter((name) => name.endsWith('_fuzzer.cc'))
    .sort()
    .map((name) => name.slice(0, -'_fuzzer.cc'.length));
  const parallel = String(os.availableParallelism?.() ?? os.cpus().length);
  await run('cmake', ['--build', dir, '--parallel', parallel, '--target', ...fuzzers.map((name) => `hwcrc_${name}_fuzzer`)], {
    log: `${dir}-build.log`,
    name: 'the fuzzers\' build',
  });

  fs.mkdirSync(path.join(repo, findings), { recursive: true });
  const failed = [];
  for (const name of fuzzers) {
    const work = `build/fuzz-corpus/${name}`;
    fs.mkdirSync(path.join(repo, work), { recursive: true });
    console.log(`fuzz: ${name} for ${seconds}s`);
    const log = `${findings}/${name}.log`;
    // The seeds come second: libFuzzer adds new inputs only to the first folder.
    const { status } = await run(`${dir}/fuzz/hwcrc_${name}_fuzzer`, [`-max_total_time=${seconds}`, '-max_len=1048576',
      '-timeout=30', '-rss_limit_mb=4096', '-print_final_stats=1', `-artifact_prefix=${findings}/${name}-`,
      work, `fuzz/corpus/${name}`], { log, allowFailure: true });
    if (status !== 0) {
      process.stderr.write(`${tail(path.join(repo, log), 40)}\n`);
      console.error(`fuzz: ${name} FAILED; the input is in ${findings}/`);
      failed.push(name);
      continue;
    }
    for (const line of fs.readFileSync(path.join(repo, log), 'utf8').split('\n')) {
      if (/^(Done|stat::number_of_executed_units|stat::new_units_added)/.test(line)) console.log(`fuzz: ${name}: ${line}`);
    }
  }
  if (failed.length) fail(`${failed.join(', ')} found a fault; the inputs are in ${findings}/`);
});
