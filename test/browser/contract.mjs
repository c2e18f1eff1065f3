// The contract report that the browser page and the workerd worker both make:
// every case of cases.js through the entry, the refusals and a 16 MiB input.
import { inputs, states, refusals, bigInput } from './cases.js';

function refusalOf(fn, args) {
  try {
    return { value: fn(...args) };
  } catch (e) {
    return { plain: e.constructor === Error, code: e.code, message: e.message, hasCause: Object.hasOwn(e, 'cause') };
  }
}

export function contractReport(hwcrc, backend) {
  const { crc32, crc32c } = hwcrc;
  const fns = { crc32, crc32c };
  const results = {};
  for (const [name, fn] of Object.entries(fns)) {
    results[name] = inputs().map(([, input]) => states.map((state) => fn(input, state)));
  }
  const refused = {};
  for (const [name, fn] of Object.entries(fns)) refused[name] = refusals().map(([, args]) => refusalOf(fn, args));
  const big = bigInput();
  return {
    keys: Object.keys(hwcrc),
    names: [crc32.name, crc32c.name],
    backend,
    results,
    refused,
    big: [crc32(big), crc32c(big)],
  };
}
