'use strict';
// Runs legs (test/harness/legs.js): the JavaScript suite in one runtime,
// emulated or not, by the leg's runner, its output in LOGS/NAME.log, and
// reads the runner's own counts from it.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { repo } = require('./suite');
const { suiteFiles } = require('./suite-files');
const { runtimeExe } = require('./runtimes');
const emulate = require('./emulate');

const IN_PROCESS = 'test/hosts/run-js-suite.js';

// "pass N fail N skip N" from a runner's summary: node:test's TAP (`tap`),
// bun test's (`bun`) or deno test's (`deno`).
function counts(log, kind) {
  let text = '';
  try {
    text = fs.readFileSync(log, 'utf8');
  } catch {
    // no log: nothing ran
  }
  const c = { pass: 0, fail: 0, skip: 0 };
  if (kind === 'tap') {
    for (const m of text.matchAll(/^# (pass|fail|skipped) (\d+)$/gm)) c[m[1] === 'skipped' ? 'skip' : m[1]] = Number(m[2]);
  } else if (kind === 'bun') {
    for (const m of text.matchAll(/^ *(\d+) (pass|fail|skip)$/gm)) c[m[2]] = Number(m[1]);
  } else if (kind === 'deno') {
    // eslint-disable-next-line no-control-regex
    for (const line of text.replace(/\x1b\[[0-9;]*m/g, '').split('\n')) {
      if (!/^(ok|FAILED) \| \d+ passed/.test(line)) continue;
      for (const [, n, what] of line.matchAll(/(\d+) (passed|failed|ignored)/g)) {
        c[{ passed: 'pass', failed: 'fail', ignored: 'skip' }[what]] = Number(n);
      }
    }
  } else {
    throw new Error(`no counts for a ${kind} runner`);
  }
  return c;
}

const kindOf = (leg) => ({ 'node-test': 'tap', 'in-process': 'tap', bun: 'bun', deno: 'deno' })[leg.runner];

// The command of a leg, run in the package folder CWD: { argv, env, tap }.
function command(leg, { logs, cwd }) {
  const exe = leg.exe || runtimeExe(leg.runtime);
  const env = { ...leg.env };
  const files = suiteFiles(cwd);
  const wrapperFile = path.join(logs, `${leg.name}.node.sh`);
  // The wrapper's emulator, without the variables meant for the leg's own
  // process (a preload goes through HWCRC_NODE_PRELOAD).
  const machine = { ...leg.emulate };
  delete machine.env;
  switch (leg.runner) {
    case 'node-test':
      return { argv: [...emulate.prefix(leg.emulate), exe, '--test', '--test-reporter=tap', ...files], env };
    case 'in-process': {
      if (leg.emulate?.qemu) {
        env.HWCRC_NODE_WRAPPER = emulate.nodeWrapper(wrapperFile, exe, { emulate: machine, passPreload: true });
      }
      const preloads = (leg.preload || []).flatMap((file) => ['-r', file]);
      let tap;
      const reporter = ['--test-reporter=tap'];
      // Node.js under Wine cannot write its stdout into a pipe or a file of
      // Linux: its TAP goes to a file of its own.
      if (leg.emulate?.wine) {
        tap = path.join(logs, `${leg.name}.tap`);
        fs.rmSync(tap, { force: true });
        reporter.push(`--test-reporter-destination=${emulate.winPath(tap)}`);
      }
      return { argv: [...emulate.prefix(leg.emulate), exe, ...preloads, ...reporter, IN_PROCESS], env, tap };
    }
    case 'bun': {
      const relative = files.map((file) => `./${file}`);
      // Bun's own limit of 5 s a test is a timing, not a check: a loaded
      // machine's slow test is not a failure (hangs meet the leg's limit).
      if (!leg.emulate) return { argv: [exe, 'test', '--timeout', '120000', ...relative], env };
      // The Bun the tests start goes the same way (emulated-children.js).
      const wrapper = emulate.nodeWrapper(wrapperFile, exe, { emulate: leg.emulate });
      env.HWCRC_NODE_WRAPPER = wrapper;
      return {
        argv: [wrapper, 'test', '--timeout', '300000', '--preload', './test/hosts/emulated-children.js', ...relative], env,
      };
    }
    case 'deno': {
      // The Deno that the tests start, through a shell too, as a user runs a
      // Node.js script under Deno: with every permission (one test writes to
      // /dev/full, which Deno grants only with -A; the package needs far
      // less, as the least-permission checks prove), CommonJS found by its
      // code (a copy of the package outside node_modules has no "type"), and
      // `-e CODE` as `deno eval`.
      env.HWCRC_NODE_WRAPPER = emulate.nodeWrapper(wrapperFile, exe, {
        args: ['run', '-A', '--unstable-detect-cjs'], evalArgs: ['eval'],
      });
      env.NO_COLOR = '1';
      return { argv: [exe, 'test', '-A', 'test/hosts/deno-suite.mjs'], env };
    }
    default:
      throw new Error(`${leg.name}: no runner ${leg.runner}`);
  }
}

// The longest a leg may run (HWCRC_LEG_TIMEOUT seconds): a leg takes a few
// minutes even on two cores, and a process that qemu-user leaves stuck in a
// fork never ends by itself.
const legTimeout = () => Number(process.env.HWCRC_LEG_TIMEOUT) || 600;

// Runs one leg: resolves to { leg, status, seconds, counts, log, timedOut }.
// With leg.kernels, the module under test (leg.addon, a build with
// HWCRC_KERNEL_REPORT=ON) writes the kernels it chose to LOGS/NAME.kernels.
// leg.cwd and leg.env, where a leg has them, go before the options'. A leg
// past its time is killed with every process it started (its own process
// group).
function runLeg(leg, { logs, cwd: folder = repo, env = {}, timeout = legTimeout() } = {}) {
  const cwd = leg.cwd || folder;
  fs.mkdirSync(logs, { recursive: true });
  const log = path.join(logs, `${leg.name}.log`);
  const out = path.join(logs, `${leg.name}.out`);
  const cmd = command(leg, { logs, cwd });
  const legEnv = { ...process.env, ...env, ...cmd.env };
  if (leg.kernels) {
    if (!leg.addon) throw new Error(`${leg.name}: a kernel-report build must be named (leg.addon)`);
    legEnv.HWCRC_ADDON = leg.addon;
    legEnv.HWCRC_KERNEL_REPORT = path.join(logs, `${leg.name}.kernels`);
    fs.rmSync(legEnv.HWCRC_KERNEL_REPORT, { force: true });
  }
  for (const [name, value] of Object.entries(legEnv)) if (value === undefined) delete legEnv[name];
  const started = Date.now();
  const fd = fs.openSync(cmd.tap ? out : log, 'w');
  const stdin = fs.openSync('/dev/null', 'r');
  return new Promise((resolve) => {
    let timer = null;
    let timedOut = false;
    const done = (status) => {
      clearTimeout(timer);
      fs.closeSync(fd);
      fs.closeSync(stdin);
      // The TAP file under Wine is the leg's log; without one, what it printed.
      if (cmd.tap) fs.copyFileSync(fs.existsSync(cmd.tap) ? cmd.tap : out, log);
      const seconds = Math.round((Date.now() - started) / 1000);
      if (timedOut) status = `timed out after ${timeout}s`;
      resolve({ leg, status, seconds, counts: counts(log, kindOf(leg)), log, timedOut });
    };
    let child;
    try {
      child = spawn(cmd.argv[0], cmd.argv.slice(1), { cwd, env: legEnv, stdio: [stdin, fd, fd], detached: true });
    } catch (error) {
      fs.writeSync(fd, `cannot run ${cmd.argv[0]}: ${error.message}\n`);
      done('no-result');
      return;
    }
    child.on('error', (error) => {
      fs.writeSync(fd, `cannot run ${cmd.argv[0]}: ${error.message}\n`);
      done('no-result');
    });
    timer = setTimeout(() => {
      timedOut = true;
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }, timeout * 1000);
    child.on('close', (status, signal) => done(signal ? `signal ${signal}` : status));
  });
}

// An emulated leg that timed out runs once more: qemu-user can leave a
// forked process stuck for good, now and then, in a multithreaded runtime
// (seen under Bun for arm64). A leg that fails, or times out twice, fails.
async function runLegOnce(leg, options) {
  const result = await runLeg(leg, options);
  if (!result.timedOut || !leg.emulate) return result;
  console.log(`  ${leg.name}: ${result.status}; running it once more`);
  return runLeg(leg, options);
}

const defaultJobs = () => Number(process.env.HWCRC_RUNTIME_JOBS) ||
  (typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length);

// The legs named by HWCRC_RUNTIME_LEGS=name,... (all when unset or "all").
function selected(legs, wanted = process.env.HWCRC_RUNTIME_LEGS) {
  const names = (wanted || 'all').split(',').map((s) => s.trim()).filter(Boolean);
  if (names.includes('all')) return legs;
  return legs.filter((leg) => names.includes(leg.name));
}

// Runs the legs side by side: the emulated ones no more than `jobs` at once
// (HWCRC_RUNTIME_JOBS, else the cores: the tests' own time limits assume a
// leg is not starved), those that run natively one at a time beside them
// (node --test and bun test spread over the cores themselves). Resolves to
// the results in the legs' order.
async function runLegs(legs, { jobs = defaultJobs(), ...options } = {}) {
  const results = new Array(legs.length);
  const emulated = [];
  const native = [];
  legs.forEach((leg, i) => (leg.emulate ? emulated : native).push(i));
  // A lane runs legs from its queue until the queue is empty.
  const lane = async (queue) => {
    while (queue.length) {
      const i = queue.shift();
      results[i] = await runLegOnce(legs[i], options);
    }
  };
  const lanes = Array.from({ length: Math.max(1, jobs) }, () => lane(emulated));
  await Promise.all([...lanes, lane(native)]);
  return results;
}

// Prints each leg's counts and time and, for a leg that failed (its runner
// exited non-zero, a test failed, or nothing passed), what failed. Returns
// the names of the legs that failed.
function report(results, { title } = {}) {
  if (title) console.log(title);
  const failed = [];
  for (const { leg, status, seconds, counts: c, log } of results) {
    const bad = status !== 0 || c.pass === 0 || c.fail !== 0;
    console.log(`  ${leg.name.padEnd(22)} pass ${c.pass} fail ${c.fail} skip ${c.skip}, ${seconds}s${status === 0 ? '' : `, FAILED (exit ${status})`}`);
    if (!bad) continue;
    failed.push(leg.name);
    const lines = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n') : [];
    const shown = [];
    lines.forEach((line, i) => {
      if (/^not ok|^\(fail\)|FAILED/.test(line)) shown.push(...lines.slice(i, i + 26));
    });
    process.stderr.write(`${(shown.length ? shown.slice(0, 80) : lines.slice(-40)).join('\n')}\n`);
  }
  return failed;
}

// Every leg runs the same tests, passed or skipped: a runner that lost a
// test file (one registered too late, say) would otherwise pass with fewer.
function sameTotals(results) {
  const total = ({ counts: c }) => c.pass + c.fail + c.skip;
  const tally = new Map();
  for (const r of results) tally.set(total(r), (tally.get(total(r)) || 0) + 1);
  const usual = [...tally].sort((a, b) => b[1] - a[1])[0]?.[0];
  return results.filter((r) => total(r) !== usual).map((r) => `${r.leg.name}: ran ${total(r)} tests where the other legs ran ${usual}`);
}

// The kernels the module reported in FILE (one "crc32 NAME" / "crc32c NAME"
// line a process that loaded it), against the leg's: null when they are the
// ones, else what is wrong.
function expectKernels(leg, file) {
  let lines = [];
  try {
    lines = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
  } catch {
    // no report
  }
  if (lines.length === 0) return { error: `${leg.name}: the module reported no kernels` };
  const got = [...new Set(lines)].sort().join(' ');
  const want = `crc32 ${leg.kernels.crc32} crc32c ${leg.kernels.crc32c}`;
  if (got !== want) return { error: `${leg.name}: the module chose '${got}', not ${want.replace(' crc32c', ', crc32c')}` };
  return { processes: lines.length / 2, message: `${leg.name}: kernels ${want.replace(' crc32c', ', crc32c')}` };
}

module.exports = { counts, command, runLeg, runLegs, selected, report, sameTotals, expectKernels, defaultJobs };
