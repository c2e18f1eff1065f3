'use strict';
// Style and lint first, as they take seconds: see scripts/lint.sh.
const { suite, run } = require('../harness');

suite('05-lint', () => run('bash', ['scripts/lint.sh'], { name: 'lint' }));
