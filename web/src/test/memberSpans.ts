// What the window sends with a handed-over reply, for tests: the reply's UTF-8 bytes, a reader
// over them that counts what it decodes, and the spans of its large member values (the rule of
// the back end's json/member_spans).

export interface TestReply {
  bytes: Uint8Array;
  read: (begin: number, end: number) => string;
  /** Bytes decoded so far. */
  decoded: () => number;
}

export function testReply(text: string): TestReply {
  const bytes = new TextEncoder().encode(text);
  const decoder = new TextDecoder();
  let decoded = 0;
  return {
    bytes,
    read: (begin, end) => {
      decoded += end - begin;
      return decoder.decode(bytes.subarray(begin, end));
    },
    decoded: () => decoded,
  };
}

export function memberSpans(bytes: Uint8Array, minSize: number): Uint32Array {
  const found: [number, number, number][] = [];
  const open: { begin: number; member: boolean; before: number }[] = [];
  let last = 0;
  for (let i = 0; i < bytes.length; i++) {
    const c = bytes[i] as number;
    if (c === 0x22) {
      for (i++; bytes[i] !== 0x22; i++) if (bytes[i] === 0x5c) i++;
      last = 0x22;
      continue;
    }
    if (c === 0x7b || c === 0x5b) open.push({ begin: i, member: last === 0x3a, before: found.length });
    if (c === 0x7d || c === 0x5d) {
      const o = open.pop()!;
      if (o.member && i + 1 - o.begin >= minSize) found.push([o.begin, i + 1, found.length - o.before]);
    }
    if (c !== 0x20 && c !== 0x0a && c !== 0x0d && c !== 0x09) last = c;
  }
  found.sort((a, b) => a[0] - b[0]);
  return Uint32Array.from(found.flat());
}
