'use strict';
// The progress bar that the command shows on a terminal for large inputs:
//   ████████████░░░░░░░░░░░░░░░░░░░░░░░░░░░░ 30% | 28/96 MiB | ETA 5s | large
// redrawn in place at most ten times a second, and only when it changed.
// The bar turns the terminal's line wrapping off while it shows and on again
// when it stops, so a signal that ends the process meanwhile must turn it
// back on first, or the user's shell is left without wrapping.

const SIGNAL_NUMBERS = require('node:os').constants.signals;

const PROGRESS_MIN_BYTES = 64 << 20;
const WRAP_ON = '\x1b[?7h';
const WRAP_OFF = '\x1b[?7l';
const SAVE_CURSOR = '\x1b7';
const RESTORE_CURSOR = '\x1b8';
const LINE_START = '\x1b[1G';
const CLEAR_RIGHT = '\x1b[0K';
const CLEAR_LINE = '\x1b[2K';
const BAR_WIDTH = 40;
// A redraw at most this often, from a timer; a tick redraws at once when
// twice as long has passed without one (a loop that keeps the timer waiting).
const REDRAW_MS = 100;
const MIB = 1048576;

// Every signal that ends a Node.js process and can be caught: those whose
// default action is to terminate or to dump core, but SIGKILL (never
// caught), SIGSEGV, SIGBUS, SIGFPE and SIGILL (a real fault cannot return to
// JavaScript) and SIGTRAP (a debugger's). Node.js ignores SIGPIPE and starts
// its inspector on SIGUSR1, so neither ends the command. Windows has three.
const ENDING_SIGNALS =
  process.platform === 'win32'
    ? ['SIGINT', 'SIGBREAK', 'SIGHUP']
    : [
        'SIGHUP',
        'SIGINT',
        'SIGQUIT',
        'SIGTERM',
        'SIGUSR2',
        'SIGALRM',
        'SIGVTALRM',
        'SIGPROF',
        'SIGXCPU',
        'SIGXFSZ',
        'SIGIO',
        'SIGPWR',
        'SIGSTKFLT',
        'SIGSYS',
        'SIGABRT',
        'SIGLOST',
        'SIGEMT',
      ]
        // Bun's engine suspends its own threads with SIGPWR: not ours to take.
        .filter((signal) => signal in SIGNAL_NUMBERS && !(signal === 'SIGPWR' && process.versions.bun));


// The time left, in seconds, from the rate over the last ten ticks: a
// number, or 'NULL' or 'INF' when there is no rate to tell it by.
class Eta {
  #values;
  #times;
  time = '0';

  constructor(start) {
    this.#values = [0];
    this.#times = [start];
  }

  update(time, value, total) {
    this.#values.push(value);
    this.#times.push(time);
    const n = this.#values.length;
    const span = Math.min(10, n);
    const rate = (this.#values[n - 1] - this.#values[n - span]) / (this.#times[n - 1] - this.#times[n - span]);
    this.#values = this.#values.slice(-10);
    this.#times = this.#times.slice(-10);
    const eta = Math.ceil((total - value) / rate / 1000);
    if (Number.isNaN(eta)) this.time = 'NULL';
    else if (!Number.isFinite(eta) || eta > 1e7) this.time = 'INF';
    else this.time = eta < 0 ? 0 : eta;
  }
}

// Seconds as the bar shows them: 7s, 15s, 2m30s, 1h5m, rounded to five
// beyond ten seconds, each field its last two digits.
function formatEta(t) {
  const round = (x) => 5 * Math.round(x / 5);
  const two = (v) => String(v).slice(-2);
  if (t > 3600) return `${two(Math.floor(t / 3600))}h${two(round((t % 3600) / 60))}m`;
  if (t > 60) return `${two(Math.floor(t / 60))}m${two(round(t % 60))}s`;
  if (t > 10) return `${two(round(t))}s`;
  return `${two(t)}s`;
}

// The bar's line for `done` of `total` bytes.
function barLine(done, total, eta, name) {
  const progress = Math.min(Math.max(done / total, 0), 1);
  const filled = Math.round(progress * BAR_WIDTH);
  const bar = '\u2588'.repeat(filled) + '\u2591'.repeat(BAR_WIDTH - filled);
  return `${bar} ${Math.floor(progress * 100)}% | ${Math.floor(done / MIB)}/${Math.floor(total / MIB)} MiB | ETA ${formatEta(eta)} | ${name}`;
}

// One bar on `stream`, a terminal, from start() to stop().
class Bar {
  #stream;
  #total;
  #name;
  #done = 0;
  #eta;
  #shown = '';
  #lastRedraw = 0;
  #timer = null;

  constructor(stream, total, name) {
    this.#stream = stream;
    this.#total = total;
    this.#name = name;
  }

  start() {
    this.#stream.write(SAVE_CURSOR + WRAP_OFF);
    this.#eta = new Eta(Date.now());
    this.#render();
  }

  update(done) {
    if (this.#timer === null) return;
    this.#done = done;
    this.#eta.update(Date.now(), done, this.#total);
    if (this.#lastRedraw + 2 * REDRAW_MS < Date.now()) this.#render();
  }

  stop() {
    if (this.#timer === null) return;
    this.#render();
    clearTimeout(this.#timer);
    this.#timer = null;
    this.#stream.write(WRAP_ON + RESTORE_CURSOR + LINE_START + CLEAR_LINE);
  }

  #render() {
    clearTimeout(this.#timer);
    const line = barLine(this.#done, this.#total, this.#eta.time, this.#name);
    if (line !== this.#shown) {
      this.#stream.write(LINE_START + line + CLEAR_RIGHT);
      this.#shown = line;
      this.#lastRedraw = Date.now();
    }
    this.#timer = setTimeout(() => this.#render(), REDRAW_MS);
  }
}

const none = { tick() {}, stop() {} };

// The bar is drawn on standard error, which must be a terminal for `enabled`.
class Progress {
  #enabled;
  #stream;

  constructor(enabled, stream = process.stderr) {
    this.#enabled = enabled;
    this.#stream = stream;
  }

  get enabled() {
    return this.#enabled;
  }

  // A bar for one input of `total` bytes, or a no-op when it is not wanted.
  // `beforeShow` runs first when there is a bar, so that lines printed
  // before it are not drawn into it.
  start(total, name, beforeShow = () => {}) {
    if (!this.#enabled || total < PROGRESS_MIN_BYTES) return none;
    const stream = this.#stream;
    if (stream.isTTY !== true) return none;
    const bar = new Bar(stream, total, name);
    // A terminal that went away is no reason to stop checksumming.
    const ignore = () => {};
    stream.on('error', ignore);
    const onEnd = (signal) => {
      detach();
      try {
        stream.write(`\r\n${WRAP_ON}`);
      } catch {
        // Nothing more can be done for a terminal that cannot be written.
      }
      // Die of the same signal, as the shell expects of a program it
      // interrupted. A runtime that cannot send it, or that keeps a handler
      // of its own and so swallows it (Deno), ends with the status a shell
      // gives for it instead.
      const status = 128 + (SIGNAL_NUMBERS[signal] ?? 0);
      try {
        process.kill(process.pid, signal);
      } catch {
        process.exit(status);
      }
      setTimeout(() => process.exit(status), 100);
    };
    // Ctrl-Z: wrapping on while stopped, off again when continued.
    const onStop = () => {
      stream.write(WRAP_ON);
      process.kill(process.pid, 'SIGSTOP');
    };
    const onContinue = () => stream.write(WRAP_OFF);
    const detach = () => {
      for (const signal of ENDING_SIGNALS) process.off(signal, onEnd);
      if (process.platform !== 'win32') {
        process.off('SIGTSTP', onStop);
        process.off('SIGCONT', onContinue);
      }
    };
    for (const signal of ENDING_SIGNALS) {
      try {
        process.on(signal, onEnd);
      } catch {
        // A signal this runtime cannot listen for keeps its default action.
      }
    }
    if (process.platform !== 'win32') {
      process.on('SIGTSTP', onStop);
      process.on('SIGCONT', onContinue);
    }
    beforeShow();
    bar.start();
    let done = 0;
    return {
      tick(bytes) {
        done += bytes;
        bar.update(done);
      },
      stop() {
        bar.stop();
        detach();
        stream.off('error', ignore);
      },
    };
  }
}

module.exports = { Progress, barLine, formatEta };
