'use strict';
// `hwcrc --help`, made from the option table and laid out as it always has
// been: each option's line wrapped to the terminal's width (80 when standard
// output is not a terminal), its description beside the widest option.

const { OPTIONS, DESCRIPTION, FILE_HELP, AFTER_HELP } = require('./options.js');

// Below this width nothing is wrapped.
const MIN_WRAP = 40;

// `text` wrapped at blanks into lines of at most `width` characters (a word
// longer than that has a line of its own).
function wrap(text, width) {
  if (width < MIN_WRAP) return text;
  const lines = [];
  for (const line of text.split(/\r\n|\n/)) {
    const words = line.match(/\s*\S+/g);
    if (words === null) {
      lines.push('');
      continue;
    }
    let current = words[0];
    for (let k = 1; k < words.length; k++) {
      if (current.length + words[k].length <= width) current += words[k];
      else {
        lines.push(current);
        current = words[k].trimStart();
      }
    }
    lines.push(current);
  }
  return lines.join('\n');
}

// One term and its description, the description wrapped in its column.
function item(term, termWidth, description, width) {
  const room = width - termWidth - 4;
  let text = description;
  if (room >= MIN_WRAP && !/\n[^\S\r\n]/.test(description)) text = wrap(description, room).replace(/\n/g, `\n${' '.repeat(termWidth + 2)}`);
  return `  ${term.padEnd(termWidth)}  ${text.replace(/\n/g, '\n  ')}`;
}

function optionDescription(row) {
  const extra = [];
  if (row.choices) extra.push(`choices: ${row.choices.map((choice) => JSON.stringify(choice)).join(', ')}`);
  if (row.default !== undefined) extra.push(`default: ${JSON.stringify(row.default)}`);
  return extra.length ? `${row.help} (${extra.join(', ')})` : row.help;
}

// The whole text, for a terminal of `width` columns.
function helpText(width = 80) {
  const termWidth = Math.max('file'.length, ...OPTIONS.map((row) => row.flags.length));
  return [
    'Usage: hwcrc [options] [file...]',
    '',
    wrap(DESCRIPTION, width),
    '',
    'Arguments:',
    item('file', termWidth, FILE_HELP, width),
    '',
    'Options:',
    ...OPTIONS.map((row) => item(row.flags, termWidth, optionDescription(row), width)),
    '',
  ].join('\n') + `${AFTER_HELP}\n`;
}

module.exports = { helpText };
