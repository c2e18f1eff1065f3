// Typed use of hwcrc/storage under the `browser` condition, with the DOM's
// types and no Node.js types: no Node.js stream here.
import { AwsCrc32c, crc32cGenerator, createVerifyTransform, parseGoogHash } from 'hwcrc/storage';
// @ts-expect-error: the Node.js stream is not in the browser entry
import { createVerifyStream } from 'hwcrc/storage';

async function check(response: Response): Promise<string> {
  const sum = new AwsCrc32c();
  sum.update(new Uint8Array(3));
  const bytes: Uint8Array = await sum.digest();
  const expected = parseGoogHash(response.headers).crc32c ?? 0;
  const text = await new Response(response.body!.pipeThrough(createVerifyTransform('crc32c', expected))).text();
  return text + crc32cGenerator().toString() + bytes.length + String(createVerifyStream);
}

export { check };
