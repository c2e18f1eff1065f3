'use strict';
// Every code block of README.md, run as a user would run it: the package is
// packed with `npm pack` and unpacked into a scratch project, and each block
// runs there in a folder of its own, with the fixtures it names. The pages
// that carry the README's build and development commands (SIDE_PAGES) have
// their blocks checked for syntax only.
//
// How a block is treated, by its info string (```js, ```sh no-run, ...):
// - js, cjs: written to example.js (CommonJS) and run with node.
// - mjs: written to example.mjs (ES module) and run with node.
// - sh: a transcript when it has lines starting with "$ ": each such line
//   runs in bash (one shell for the whole block, so files and variables carry
//   over) and must print exactly the lines that follow it; otherwise the block
//   is a bash script run with `set -e`, whose output is not checked.
// - any other language (text, ts, json, ...): not run.
// - a block that must not run (it needs root, the registry, a cross compiler,
//   minutes) says so after its language (```sh no-run) or in an HTML comment
//   on the line right before it (<!-- no-run -->, which no renderer shows).
//   Its syntax is still checked (bash -n, node --check). A block with no
//   language is refused.
// A js or mjs block states what it prints: either each console.log line ends
// with a comment giving its output (`console.log(x); // 42`, and the comment
// may go on with " (why)" or ": why"), or a comment line "// Prints:" (or
// "// Prints, for ...:") is followed by comment lines holding the whole
// output. Every line printed must be stated, and nothing may be written to
// standard error. Any failure names the block's line in README.md.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync, spawn } = require('node:child_process');
const { skipUnless } = require('../lacks.js');

const root = path.resolve(__dirname, '../../..');
const readmePath = path.join(root, 'README.md');

// Files that README blocks read, made when a block names them.
const FIXTURES = {
  data: () => Buffer.from('The quick brown fox jumps over the lazy dog.\n'.repeat(2000)),
  'data.gz': () => zlib.gzipSync(FIXTURES.data()),
  // A 1x1 image, as an image editor wrote it.
  'image.png': () =>
    Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
      'base64',
    ),
};

const RUN_LANGUAGES = { js: 'js', cjs: 'js', mjs: 'mjs', sh: 'sh' };

// The fenced blocks of a Markdown text, with the line each starts on.
function fencedBlocks(markdown, name = 'README.md') {
  const blocks = [];
  const lines = markdown.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const open = /^(`{3,})(.*)$/.exec(lines[i]);
    if (!open) continue;
    const [language = '', ...flags] = open[2].trim().split(/\s+/).filter(Boolean);
    const body = [];
    let j = i + 1;
    while (j < lines.length && lines[j] !== open[1]) body.push(lines[j++]);
    if (j === lines.length) throw new Error(`${name}:${i + 1}: the block never closes`);
    const marked = flags.includes('no-run') || (i > 0 && lines[i - 1].trim() === '<!-- no-run -->');
    blocks.push({ line: i + 1, language, noRun: marked, code: body.join('\n') + '\n' });
    i = j;
  }
  return blocks;
}

// What a js or mjs block says it prints, as a list of lines.
function statedOutput(code) {
  const lines = code.split('\n');
  const prints = lines.findIndex((l) => /^\/\/ Prints(,[^:]*)?:$/.test(l.trim()));
  if (prints !== -1) {
    const out = [];
    for (const l of lines.slice(prints + 1)) {
      if (!l.startsWith('//')) break;
      out.push(l.replace(/^\/\/ ?/, ''));
    }
    return { lines: out, exact: true };
  }
  const out = [];
  for (const l of lines) {
    if (!l.includes('console.log(')) continue;
    const comment = l.lastIndexOf(' // ');
    assert.ok(comment !== -1, `this line states no output: ${l.trim()}`);
    out.push(l.slice(comment + 4).trim());
  }
  return { lines: out, exact: false };
}

function matches(got, want, exact) {
  if (got === want) return true;
  return !exact && (want.startsWith(`${got} (`) || want.startsWith(`${got}: `));
}

// A scratch project with the packed package installed, as npm would leave it.
function makeProject() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-readme-'));
  execFileSync('npm', ['pack', '--ignore-scripts', '--silent', '--pack-destination', scratch], {
    cwd: root,
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const tarball = fs.readdirSync(scratch).find((f) => /^hwcrc-.*\.tgz$/.test(f));
  assert.ok(tarball, 'npm pack made a tarball');
  const project = path.join(scratch, 'project');
  const modules = path.join(project, 'node_modules');
  fs.mkdirSync(modules, { recursive: true });
  execFileSync('tar', ['-xzf', path.join(scratch, tarball), '-C', modules]);
  const pkgDir = path.join(modules, 'hwcrc');
  fs.renameSync(path.join(modules, 'package'), pkgDir);
  fs.writeFileSync(path.join(project, 'package.json'), '{ "name": "readme-examples", "private": true }\n');

  // The binary, where a build from source puts it (and the loader looks
  // first): the one under test (HWCRC_ADDON), or the host build.
  const binary = process.env.HWCRC_ADDON
    ? path.resolve(process.env.HWCRC_ADDON)
    : path.join(root, 'build/Release/hwcrc.node');
  assert.ok(fs.existsSync(binary), `${binary} is missing: build it first (npm run build)`);
  fs.mkdirSync(path.join(pkgDir, 'build/Release'), { recursive: true });
  fs.copyFileSync(binary, path.join(pkgDir, 'build/Release/hwcrc.node'));

  // The package's own dependencies, from this checkout's install.
  const pkg = JSON.parse(fs.readFileSync(path.join(pkgDir, 'package.json'), 'utf8'));
  for (const dep of Object.keys(pkg.dependencies || {})) {
    const target = path.join(modules, dep);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.symlinkSync(path.join(root, 'node_modules', dep), target, 'dir');
  }
  fs.mkdirSync(path.join(modules, '.bin'));
  for (const [name, file] of Object.entries(pkg.bin)) {
    fs.symlinkSync(path.join('..', 'hwcrc', file), path.join(modules, '.bin', name));
  }

  // `node` in shell blocks is the Node.js running this test (which may be
  // another architecture's, under an emulator). `npx NAME` runs a command the
  // project installed, as npx does, and nothing else: it never fetches, and
  // it does not start npm, which takes seconds under an emulator.
  const tools = path.join(scratch, 'tools');
  fs.mkdirSync(tools);
  fs.symlinkSync(process.execPath, path.join(tools, 'node'));
  const bins = path.join(modules, '.bin');
  fs.writeFileSync(
    path.join(tools, 'npx'),
    `#!/bin/sh\n[ -x "${bins}/$1" ] || { echo "npx: $1 is not installed in the project" >&2; exit 127; }\n` +
      `name=$1; shift; exec "${bins}/$name" "$@"\n`,
    { mode: 0o755 },
  );
  const env = {
    ...process.env,
    PATH: [tools, path.join(modules, '.bin'), process.env.PATH].join(path.delimiter),
    // npm itself, should a block start it, is offline and its registry an
    // address where nothing listens.
    npm_config_offline: 'true',
    npm_config_registry: 'http://127.0.0.1:9/',
    npm_config_update_notifier: 'false',
    NO_COLOR: '1',
  };
  delete env.NODE_OPTIONS;
  delete env.NODE_TEST_CONTEXT;
  return { scratch, project, env };
}

function blockFolder(project, block) {
  const dir = path.join(project, `readme-line-${block.line}`);
  fs.mkdirSync(dir);
  for (const [name, make] of Object.entries(FIXTURES)) {
    const named = new RegExp(`(^|[\\s'"(])${name.replace('.', '\\.')}($|[\\s'")])`, 'm');
    if (named.test(block.code)) fs.writeFileSync(path.join(dir, name), make());
  }
  return dir;
}

// Runs a command to its end; blocks run side by side, so this does not block.
function run(command, args, { input, ...options }) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'], ...options });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => (stdout += d));
    child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 120_000);
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout, stderr });
    });
    child.stdin.end(input);
  });
}

function describeFailure(result) {
  return `exit ${result.status}${result.signal ? ` (${result.signal})` : ''}\nstdout:\n${result.stdout}\nstderr:\n${result.stderr}`;
}

async function runScript(block, dir, env) {
  const file = path.join(dir, block.language === 'mjs' ? 'example.mjs' : 'example.js');
  fs.writeFileSync(file, block.code);
  const result = await run(process.execPath, [file], { cwd: dir, env });
  assert.equal(result.status, 0, `the block failed: ${describeFailure(result)}`);
  assert.equal(result.stderr, '', 'the block writes nothing to standard error');
  const want = statedOutput(block.code);
  const got = result.stdout.split('\n');
  if (got.at(-1) === '') got.pop();
  assert.equal(got.length, want.lines.length, `prints ${got.length} lines, states ${want.lines.length}:\n${result.stdout}`);
  got.forEach((line, i) =>
    assert.ok(matches(line, want.lines[i], want.exact), `printed line ${i + 1} is ${JSON.stringify(line)}, the README says ${JSON.stringify(want.lines[i])}`),
  );
}

// A transcript: commands after "$ ", each followed by what it prints.
function transcript(code) {
  const steps = [];
  for (const line of code.replace(/\n$/, '').split('\n')) {
    if (line.startsWith('$ ')) steps.push({ command: line.slice(2), output: [] });
    else if (steps.length) steps.at(-1).output.push(line);
    else throw new Error(`a transcript starts with a command, not ${JSON.stringify(line)}`);
  }
  return steps;
}

async function runShell(block, dir, env, outDir) {
  if (!block.code.split('\n').some((l) => l.startsWith('$ '))) {
    const result = await run('bash', ['-e', '-o', 'pipefail', '-c', block.code], { cwd: dir, env });
    assert.equal(result.status, 0, `the block failed: ${describeFailure(result)}`);
    return;
  }
  const steps = transcript(block.code);
  // One shell, each command's output to its own file outside the block's folder.
  const script = steps.map((s, i) => `{ ${s.command}\n} >${JSON.stringify(path.join(outDir, `out-${i}`))}`).join('\n');
  const result = await run('bash', ['-e', '-o', 'pipefail', '-c', script], { cwd: dir, env });
  steps.forEach((step, i) => {
    const file = path.join(outDir, `out-${i}`);
    assert.ok(fs.existsSync(file), `$ ${step.command} did not run: ${describeFailure(result)}`);
    const got = fs.readFileSync(file, 'utf8');
    assert.equal(got, step.output.map((l) => `${l}\n`).join(''), `what $ ${step.command} prints`);
  });
  assert.equal(result.status, 0, `the transcript failed: ${describeFailure(result)}`);
}

async function checkSyntax(block, dir) {
  const runner = RUN_LANGUAGES[block.language];
  if (runner === 'sh') {
    const result = await run('bash', ['-n', '-c', block.code.replace(/^\$ /gm, '')], { cwd: dir });
    assert.equal(result.status, 0, `not valid bash: ${result.stderr}`);
  } else if (runner) {
    const file = path.join(dir, runner === 'mjs' ? 'example.mjs' : 'example.js');
    fs.writeFileSync(file, block.code);
    const result = await run(process.execPath, ['--check', file], {});
    assert.equal(result.status, 0, `not valid JavaScript: ${result.stderr}`);
  }
}

const blocks = fencedBlocks(fs.readFileSync(readmePath, 'utf8'));

// Commands that need root, cross compilers or minutes, kept beside the README.
const SIDE_PAGES = ['CONTRIBUTING.md', 'docs/building.md'];

test('README.md: every block has a language', () => {
  assert.ok(blocks.length > 0, 'README.md has code blocks');
  const bare = blocks.filter((b) => b.language === '').map((b) => `README.md:${b.line}`);
  assert.deepEqual(bare, [], 'a block says what it is (js, mjs, sh, text, ...)');
});

test('README.md blocks run as written, against the packed package', { concurrency: true, ...skipUnless('checkout') }, async (t) => {
  const { scratch, project, env } = makeProject();
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  const runs = [];
  for (const block of blocks) {
    const runner = RUN_LANGUAGES[block.language];
    if (!runner) continue;
    const name = `README.md:${block.line} (${block.language}${block.noRun ? ', not run: syntax only' : ''})`;
    const body = async () => {
      const dir = blockFolder(project, block);
      if (block.noRun) return checkSyntax(block, dir);
      if (runner === 'sh') return runShell(block, dir, env, fs.mkdtempSync(path.join(scratch, 'out-')));
      return runScript(block, dir, env);
    };
    runs.push(t.test(name, body));
  }
  await Promise.all(runs);
});

test('the side pages: every block has a language and valid syntax', { concurrency: true, ...skipUnless('checkout') }, async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-pages-'));
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  const runs = [];
  for (const page of SIDE_PAGES) {
    const pageBlocks = fencedBlocks(fs.readFileSync(path.join(root, page), 'utf8'), page);
    assert.ok(pageBlocks.some((b) => RUN_LANGUAGES[b.language]), `${page} has shell or JavaScript blocks`);
    for (const block of pageBlocks) {
      runs.push(
        t.test(`${page}:${block.line} (${block.language || 'no language'})`, async () => {
          assert.notEqual(block.language, '', 'a block says what it is (js, mjs, sh, text, ...)');
          const dir = fs.mkdtempSync(path.join(scratch, 'block-'));
          await checkSyntax(block, dir);
        }),
      );
    }
  }
  await Promise.all(runs);
});
