import { describe, expect, it } from "vitest";
import { memberSpans, testReply } from "../test/memberSpans";
import { readLazyJson } from "./lazyJson";

// A scan-like tree with names a reader must not take for structure.
function tree(depth: number, breadth: number, path = "/home"): unknown {
  const names = ['q"uote', "back\\slash", "br[a]ce{s}", "colon:comma,", "caf\u00e9 \ud83d\ude00", "line\u2028sep", "\u0000nul"];
  const children: unknown[] = [];
  for (let i = 0; i < breadth; i++) {
    const name = `${names[i % names.length]}-${i}`;
    const child = `${path}/${name}`;
    children.push(
      depth > 0
        ? { name, path: child, size: i * 1000, files: 3, modified: 1700000000, children: (tree(depth - 1, breadth, child) as { children: unknown[] }).children }
        : { name, path: child, size: i, files: 1, category: "other" },
    );
  }
  return { name: path, path, size: 1, files: 2, children };
}

function document(): unknown {
  return {
    root: tree(3, 6),
    totalSize: 2 ** 53 - 1,
    byCategory: { video: { size: 1, count: 2 } },
    biggest: Array.from({ length: 50 }, (_, i) => ({ name: `f${i}`, path: `/p/f${i}`, size: 50 - i, category: "video" })),
    quickWins: [{ key: "tempCache", size: 3, count: 1, files: [{ name: "x", path: "/x", size: 3, modified: null }] }],
    empty: { list: [], object: {} },
  };
}

function lazily(value: unknown, minSize: number) {
  const text = JSON.stringify(value);
  const reply = testReply(text);
  const spans = memberSpans(reply.bytes, minSize);
  return { text, reply, spans, result: readLazyJson(reply.read, reply.bytes.length, spans) };
}

describe("readLazyJson", () => {
  it.each([1, 40, 4096, 1 << 30])("gives what JSON.parse gives, keys in order (spans from %i bytes)", (minSize) => {
    const { text, spans, result } = lazily(document(), minSize);
    if (minSize === 40) expect(spans.length).toBeGreaterThan(30);
    expect(JSON.stringify(result)).toBe(text);
    expect(result).toEqual(JSON.parse(text));
  });

  it("decodes only the levels that are used, each once", () => {
    const { reply, result } = lazily(document(), 64);
    const top = reply.decoded();
    expect(top).toBeLessThan(reply.bytes.length / 10);

    const root = (result as { root: { children: { name: string; children?: unknown[] }[] } }).root;
    const level = root.children;
    expect(level.map((c) => c.name)).toEqual(['q"uote-0', "back\\slash-1", "br[a]ce{s}-2", "colon:comma,-3", "caf\u00e9 \ud83d\ude00-4", "line\u2028sep-5"]);
    const afterLevel = reply.decoded();
    expect(afterLevel).toBeGreaterThan(top);
    expect(afterLevel).toBeLessThan(reply.bytes.length / 2);
    // The same objects again, with nothing decoded a second time.
    expect(root.children).toBe(level);
    expect(reply.decoded()).toBe(afterLevel);

    JSON.stringify(result);
    expect(reply.decoded()).toBe(reply.bytes.length);
  });

  it("keeps a value assigned before the member was read", () => {
    const { result } = lazily(document(), 64);
    const r = result as { root: unknown };
    r.root = "replaced";
    expect(r.root).toBe("replaced");
  });

  it("takes texts that look like its stand-ins for what they are", () => {
    const value = { a: ["\u0000abc:0", "\u0000:1"], b: { c: Array.from({ length: 40 }, (_, i) => `\u0000x:${i}`) } };
    const { text, result } = lazily(value, 8);
    expect(JSON.stringify(result)).toBe(text);
  });

  it.each([
    ["a span that does not start after the one before", [10, 20, 0, 5, 8, 0]],
    ["a span running past the text", [2, 1e9, 0]],
    ["a nested count past the list", [2, 30, 4]],
    ["a nested span outside its outer one", [2, 10, 1, 12, 20, 0]],
    ["a count that is not whole spans", [2, 10]],
  ])("parses the whole text when the spans do not fit it: %s", (_name, raw) => {
    const text = JSON.stringify(document());
    const reply = testReply(text);
    expect(readLazyJson(reply.read, reply.bytes.length, Uint32Array.from(raw))).toEqual(JSON.parse(text));
  });

  it("fails rather than guess when a span cuts through a value", () => {
    const text = '{"a":[[1,2,3],[4,5,6]]}';
    const reply = testReply(text);
    // Bytes 5 to 12 are "[[1,2,3": no value begins and ends there.
    expect(() => readLazyJson(reply.read, reply.bytes.length, Uint32Array.from([5, 12, 0]))).toThrow();
  });
});
