'use strict';
// The core of the test suites: a suite's frame (its banner, its steps, its one
// line of failure), running processes, the checks for tools and files a suite
// needs, and the build locks shared with every other suite.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repo = path.resolve(__dirname, '..', '..');

// What the suite that is running is called, and when it started.
let current = { name: path.basename(process.argv[1] || 'suite', '.js'), started: Date.now() };

// A failure the suite reports as its own one line, without a stack.
class HarnessFailure extends Error {}
HarnessFailure.prototype.name = 'HarnessFailure';

function fail(message) {
  throw new HarnessFailure(message);
}

function seconds() {
  return Math.floor((Date.now() - current.started) / 1000);
}

function step(title) {
  console.log(`--- ${current.name} (${seconds()}s): ${title}`);
}

function suite(name, fn) {
  current = { name, started: Date.now() };
  console.log(`==> ${name}`);
  const finished = (async () => fn())().then(
    () => {
      console.log(`--- ${name}: passed in ${((Date.now() - current.started) / 1000).toFixed(1)}s`);
    },
    (error) => {
      const message = error instanceof HarnessFailure ? error.message : (error && error.stack) || String(error);
      process.stderr.write(`${name}: ${message}\n`);
      process.exit(1);
    },
  );
  return finished;
}

// The last lines of a log, for a failure's reader.
function tail(file, lines = 40) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch {
    return '';
  }
  const all = text.replace(/\n$/, '').split('\n');
  return all.slice(-lines).join('\n');
}

function describe(command, args) {
  const line = [command, ...args].join(' ');
  return line.length > 160 ? `${line.slice(0, 157)}...` : line;
}

// Runs a process to its end. Its output goes to the terminal unless it goes
// to a log (whose tail is printed if it fails) or is captured and returned.
// A non-zero exit fails the suite unless allowFailure is set. A relative
// log is the repository's, wherever the process runs.
function run(command, args = [], options = {}) {
  const { cwd = repo, env, log, input, capture = false, allowFailure = false, name } = options;
  const label = name || describe(command, args);
  let logFd = null;
  if (log) {
    fs.mkdirSync(path.dirname(path.resolve(repo, log)), { recursive: true });
    logFd = fs.openSync(path.resolve(repo, log), 'w');
  }
  const out = capture ? 'pipe' : logFd ?? 'inherit';
  const err = logFd ?? 'inherit';
  const stdin = input !== undefined ? 'pipe' : 'inherit';
  return new Promise((resolve, reject) => {
    let child;
    try {
      child = spawn(command, args, {
        cwd,
        env: env ? { ...process.env, ...env } : process.env,
        stdio: [stdin, out, err],
      });
    } catch (error) {
      if (logFd !== null) fs.closeSync(logFd);
      reject(new HarnessFailure(`cannot run ${command}: ${error.message}`));
      return;
    }
    const chunks = [];
    if (capture) child.stdout.on('data', (chunk) => chunks.push(chunk));
    if (input !== undefined) {
      child.stdin.on('error', () => {}); // a child that exits without reading
      child.stdin.end(input);
    }
    child.on('error', (error) => {
      if (logFd !== null) fs.closeSync(logFd);
      logFd = null;
      reject(new HarnessFailure(`cannot run ${command}: ${error.message}`));
    });
    child.on('close', (status, signal) => {
      if (logFd !== null) fs.closeSync(logFd);
      const stdout = capture ? Buffer.concat(chunks).toString('utf8') : undefined;
      const code = status === null ? null : status;
      if ((code !== 0 || signal) && !allowFailure) {
        if (log) {
          const lines = tail(path.resolve(repo, log));
          if (lines) process.stderr.write(`${lines}\n`);
        }
        const how = signal ? `signal ${signal}` : `status ${code}`;
        reject(new HarnessFailure(`${label} failed (${how})`));
        return;
      }
      resolve({ status: signal ? 128 + (os.constants.signals[signal] || 0) : code, signal, stdout });
    });
  });
}

// Whether a program is on PATH, as `command -v` finds it.
function which(tool) {
  if (tool.includes('/')) return isExecutable(tool) ? tool : null;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', tool);
    if (isExecutable(candidate)) return candidate;
  }
  return null;
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function needTools(...names) {
  for (const tool of names.flat()) {
    if (!which(tool)) fail(`${tool} is missing (scripts/setup-system.sh installs it)`);
  }
}

// Each entry: [path, what installs it] or [path, what installs it, what it is
// called in the message]; relative paths are the repository's.
function needFiles(entries) {
  for (const [file, installer, label] of entries) {
    if (!fs.existsSync(path.resolve(repo, file))) fail(`${label || file} is missing (${installer})`);
  }
}

function needPackages(...names) {
  for (const name of names.flat()) {
    if (!fs.existsSync(path.join(repo, 'node_modules', name, 'package.json'))) fail(`${name} is missing (npm ci)`);
  }
}

// Locks held by this process: taking one again runs under the hold it has.
const held = new Set();

// Runs fn holding build/.NAME.lock, the lock the shell suites take with
// flock(1): a flock process holds it for as long as its stdin stays open, so
// the lock goes with this process if it dies.
async function locked(name, fn) {
  if (held.has(name)) return fn();
  const file = path.join(repo, 'build', `.${name}.lock`);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const holder = spawn('flock', [file, 'sh', '-c', 'echo held; exec cat >/dev/null'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    holder.on('error', (error) => reject(new HarnessFailure(`cannot take ${file}: ${error.message}`)));
    holder.on('exit', (status) => reject(new HarnessFailure(`cannot take ${file} (flock status ${status})`)));
    holder.stdout.once('data', () => resolve());
  });
  held.add(name);
  try {
    return await fn();
  } finally {
    held.delete(name);
    holder.removeAllListeners('exit');
    const gone = new Promise((resolve) => holder.once('exit', resolve));
    holder.stdin.end();
    await gone;
  }
}

module.exports = { repo, suite, step, fail, HarnessFailure, run, tail, which, needTools, needFiles, needPackages, locked };
