'use strict';
// The progress bar that the command shows on a terminal for large inputs.
// The bar turns the terminal's line wrapping off while it shows and on again
// when it stops, so a signal that ends the process meanwhile must turn it
// back on first, or the user's shell is left without wrapping.

const SIGNAL_NUMBERS = require('node:os').constants.signals;

const PROGRESS_MIN_BYTES = 64 << 20;
const WRAP_ON = '\x1b[?7h';
const WRAP_OFF = '\x1b[?7l';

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

const none = { tick() {}, stop() {} };

// The bar is drawn on standard error, which must be a terminal for `enabled`.
class Progress {
  #enabled;

  constructor(enabled) {
    this.#enabled = enabled;
  }

  get enabled() {
    return this.#enabled;
  }

  // A bar for one input of `total` bytes, or a no-op when it is not wanted.
  // `beforeShow` runs first when there is a bar, so that lines printed
  // before it are not drawn into it.
  start(total, name, beforeShow = () => {}) {
    if (!this.#enabled || total < PROGRESS_MIN_BYTES) return none;
    const stream = process.stderr;
    // Loaded only here: most runs never show a bar, and every run pays for
    // what it loads.
    const cliProgress = require('cli-progress');
    const bar = new cliProgress.SingleBar(
      {
        stream,
        format: '{bar} {percentage}% | {value}/{total} MiB | ETA {eta_formatted} | {name}',
        formatValue: (v, options, type) =>
          type === 'value' || type === 'total' ? String(Math.floor(v / 1048576)) : String(v),
        clearOnComplete: true,
        // Left visible: a Ctrl-C during a blocking read must not leave it hidden.
        hideCursor: false,
      },
      cliProgress.Presets.shades_classic,
    );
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
    bar.start(total, 0, { name });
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

module.exports = { Progress };
