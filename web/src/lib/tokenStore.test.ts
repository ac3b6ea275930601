import { describe, expect, it, vi } from "vitest";
import { deferred } from "../test/fakeShell";
import { createTokenStore, legacyTokenKey, type TokenStoreDeps } from "./tokenStore";

function deps(stored: () => Promise<string | null>) {
  const calls: string[] = [];
  const d: TokenStoreDeps = {
    getStored: () => {
      calls.push("get");
      return stored();
    },
    setStored: async (t) => void calls.push(`set:${t}`),
    clearStored: async () => void calls.push("clear"),
    storage: () => localStorage,
  };
  return { d, calls };
}

const reads = (value: string | null) => (): Promise<string | null> => Promise.resolve(value);
const fails = (): Promise<string | null> => Promise.reject("No Secret Service");

describe("loadToken", () => {
  it.each([
    ["a legacy token is used at once, moved and removed", "old", reads("kept"), "old", ["set:old"]],
    ["an empty legacy value is removed and the store asked", "", reads("kept"), "kept", ["get"]],
    ["no legacy value: the store's token", null, reads("kept"), "kept", ["get"]],
    ["no legacy value and no item: no token", null, reads(null), null, ["get"]],
    ["a rejected read counts as no token", null, fails, null, ["get"]],
  ])("%s", async (_name, legacy, stored, token, calls) => {
    if (legacy !== null) localStorage.setItem(legacyTokenKey, legacy);
    const { d, calls: seen } = deps(stored);
    const store = createTokenStore(d);
    await store.loadToken();
    expect(store.currentToken()).toBe(token);
    expect(seen).toEqual(calls);
    expect(localStorage.getItem(legacyTokenKey)).toBeNull();
  });

  it("runs once per page start", async () => {
    const { d, calls } = deps(async () => "t");
    const store = createTokenStore(d);
    const first = store.loadToken();
    expect(store.loadToken()).toBe(first);
    await first;
    await store.loadToken();
    expect(calls).toEqual(["get"]);
  });

  it.each([
    ["a save", (s: ReturnType<typeof createTokenStore>) => s.saveToken("fresh"), "fresh"],
    ["a forget", (s: ReturnType<typeof createTokenStore>) => s.forgetToken(), null],
  ])("a load that ends after %s is discarded", async (_name, change, token) => {
    const read = deferred<string | null>();
    const { d } = deps(() => read.promise);
    const store = createTokenStore(d);
    const load = store.loadToken();
    change(store);
    read.resolve("stale");
    await load;
    expect(store.currentToken()).toBe(token);
  });
});

describe("saveToken and forgetToken", () => {
  it("change the memory at once, send their commands in order and ignore rejections", async () => {
    const sent: string[] = [];
    const store = createTokenStore({
      getStored: async () => null,
      setStored: (t) => (sent.push(`set:${t}`), Promise.reject("locked")),
      clearStored: () => (sent.push("clear"), Promise.reject("locked")),
      storage: () => localStorage,
    });
    store.saveToken("a");
    expect(store.currentToken()).toBe("a");
    store.forgetToken();
    expect(store.currentToken()).toBeNull();
    store.saveToken("b");
    await vi.waitFor(() => expect(sent).toEqual(["set:a", "clear", "set:b"]));
    expect(store.currentToken()).toBe("b");
    // The token never goes into the page's storage.
    expect(localStorage.length).toBe(0);
  });
});
