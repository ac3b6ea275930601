import { afterEach, describe, expect, it, vi } from "vitest";
import { memberSpans, testReply } from "../test/memberSpans";
import { badReplyText, noBridgeText, parseEnvelope, setTransport, webkitTransport } from "./bridge";
import { receiveHandover } from "./handover";
import { invoke } from "./commandMap";

describe("parseEnvelope", () => {
  const cases: [string, unknown, ReturnType<typeof parseEnvelope>][] = [
    ["ok with a record", '{"ok":{"total":10,"free":4}}', { ok: true, value: { total: 10, free: 4 } }],
    ["ok with null", '{"ok":null}', { ok: true, value: null }],
    ["ok with a list", '{"ok":["/","/media/usb"]}', { ok: true, value: ["/", "/media/usb"] }],
    ["ok with escaped non-ASCII", '{"ok":"caf\\u00e9 \\ud83d\\ude00"}', { ok: true, value: "café 😀" }],
    ["err text", '{"err":"cancelled"}', { ok: false, error: "cancelled" }],
    ["a handed-over reply", '{"handover":"h7"}', { handover: "h7" }],
    ["a handover that is not a token", '{"handover":7}', { ok: false, error: badReplyText }],
    ["err with quotes", '{"err":"Command \\"x\\" not found"}', { ok: false, error: 'Command "x" not found' }],
    ["err that is not a text", '{"err":42}', { ok: false, error: badReplyText }],
    ["neither key", '{"value":1}', { ok: false, error: badReplyText }],
    ["not JSON", "{ok", { ok: false, error: badReplyText }],
    ["a bare value", "42", { ok: false, error: badReplyText }],
    ["an array", "[1]", { ok: false, error: badReplyText }],
    ["not a string", { ok: 1 }, { ok: false, error: badReplyText }],
    ["undefined", undefined, { ok: false, error: badReplyText }],
  ];
  it.each(cases)("%s", (_name, reply, expected) => {
    expect(parseEnvelope(reply)).toEqual(expected);
  });
});

describe("webkit transport", () => {
  afterEach(() => {
    delete window.webkit;
  });

  function withHandler(postMessage: (message: unknown) => Promise<unknown>) {
    const spy = vi.fn(postMessage);
    window.webkit = { messageHandlers: { ipc: { postMessage: spy } } };
    return spy;
  }

  it("posts {cmd, args} and resolves with the ok value", async () => {
    const post = withHandler(async () => '{"ok":{"total":100,"free":40}}');
    await expect(webkitTransport("disk_usage", { path: "/" })).resolves.toEqual({ total: 100, free: 40 });
    expect(post).toHaveBeenCalledWith({ cmd: "disk_usage", args: { path: "/" } });
  });

  it("rejects with the plain err text, so callers can compare it", async () => {
    withHandler(async () => '{"err":"cancelled"}');
    const failure = await webkitTransport("scan", { path: "/x" }).catch((e: unknown) => e);
    expect(failure).toBe("cancelled");
  });

  it("resolves a handed-over reply with the value of its file", async () => {
    withHandler(async () => '{"handover":"h41"}');
    const value = { root: { name: "x", children: [{ name: "y", path: "/x/y" }] }, totalFiles: 1 };
    const reply = testReply(JSON.stringify(value));
    receiveHandover("h41", reply.bytes.length, memberSpans(reply.bytes, 8), reply.read);
    await expect(webkitTransport("scan", { path: "/x" })).resolves.toEqual(value);
  });

  it("rejects a handed-over reply whose file cannot be read", async () => {
    withHandler(async () => '{"handover":"h42"}');
    receiveHandover("h42", 5, new Uint32Array(), () => "{oops");
    await expect(webkitTransport("scan", { path: "/x" })).rejects.toBe(badReplyText);
  });

  it("turns a rejected postMessage into its message text", async () => {
    withHandler(async () => {
      throw new Error("handler gone");
    });
    await expect(webkitTransport("list_drives", {})).rejects.toBe("handler gone");
  });

  it("rejects with a clear text outside the desktop window", async () => {
    await expect(webkitTransport("list_drives", {})).rejects.toBe(noBridgeText);
  });

  it("is what invoke uses by default, sending {} when a command has no arguments", async () => {
    const post = withHandler(async () => '{"ok":[]}');
    await expect(invoke("list_drives")).resolves.toEqual([]);
    expect(post).toHaveBeenCalledWith({ cmd: "list_drives", args: {} });
  });

  it("can be swapped for tests and restored", async () => {
    const previous = setTransport(async (cmd) => `answered ${cmd}`);
    try {
      await expect(invoke("plugin:app|version")).resolves.toBe("answered plugin:app|version");
    } finally {
      setTransport(previous);
    }
    expect(setTransport(previous)).toBe(webkitTransport);
  });
});

describe("typed command map", () => {
  it("turns a misspelt name or argument key into a compile error (checked by tsc in the build)", () => {
    const neverRun = () => {
      // @ts-expect-error not a command
      void invoke("scna", { path: "/" });
      // @ts-expect-error the key is `path`
      void invoke("scan", { pth: "/" });
      // @ts-expect-error scan needs its argument
      void invoke("scan");
      // @ts-expect-error minSize is always sent
      void invoke("find_duplicates", { path: "/" });
      // @ts-expect-error paths is a list
      void invoke("delete_to_trash", { paths: "/a" });
      // Commands without arguments may omit them.
      void invoke("list_drives");
    };
    expect(typeof neverRun).toBe("function");
  });
});
