import { afterEach, describe, expect, it, vi } from "vitest";
import {
  browserSignIn,
  cancelledText,
  notSetUpText,
  signInTimeoutMs,
  stateMismatchText,
  subscribeFailedText,
  timedOutText,
  type BrowserSignInHooks,
} from "./browserSignIn";
import { webOrigin } from "./config";
import type { ApiUser } from "./webApi";

const user: ApiUser = { name: "", email: "b@example.com", emailVerified: true };
const pkce = { verifier: "v".repeat(43), challenge: "c".repeat(43), state: "s-_".repeat(7) + "x" };

function fakeHooks(overrides: Partial<BrowserSignInHooks> = {}) {
  let handler: ((url: string) => void) | null = null;
  const opened: string[] = [];
  const released = vi.fn();
  const hooks: BrowserSignInHooks = {
    openUrl: async (url) => void opened.push(url),
    startLoopback: async () => 43123,
    onCallback: async (h) => {
      handler = h;
      return released;
    },
    ...overrides,
  };
  const deliver = (url: string) => handler?.(url);
  return { hooks, opened, released, deliver };
}

const exchange = vi.fn(async (_code: string, _verifier: string) => user);
const deps = { pkce: async () => pkce, exchange };

afterEach(() => {
  vi.useRealTimers();
  exchange.mockClear();
});

describe("browserSignIn", () => {
  it("opens the sign-in page with port, state and challenge, then exchanges the callback's code", async () => {
    const f = fakeHooks();
    const signIn = browserSignIn(f.hooks, deps);
    await vi.waitFor(() => expect(f.opened).toHaveLength(1));
    expect(f.opened[0]).toBe(`${webOrigin}/desktop-auth?port=43123&state=${pkce.state}&code_challenge=${pkce.challenge}`);
    f.deliver(`http://127.0.0.1:43123/?state=${pkce.state}&code=abc`);
    await expect(signIn).resolves.toEqual(user);
    expect(exchange).toHaveBeenCalledWith("abc", pkce.verifier);
    expect(f.released).toHaveBeenCalledTimes(1);
    // Only the first event counts.
    f.deliver(`http://127.0.0.1:43123/?state=${pkce.state}&code=again`);
    expect(exchange).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["another attempt's state", `http://127.0.0.1:1/?state=old&code=abc`, stateMismatchText],
    ["no state", `http://127.0.0.1:1/?code=abc`, stateMismatchText],
    ["no code", `http://127.0.0.1:1/?state=${pkce.state}`, cancelledText],
    ["an empty code", `http://127.0.0.1:1/?state=${pkce.state}&code=`, cancelledText],
  ])("a callback with %s fails", async (_name, url, text) => {
    const f = fakeHooks();
    const signIn = browserSignIn(f.hooks, deps);
    await vi.waitFor(() => expect(f.opened).toHaveLength(1));
    f.deliver(url);
    await expect(signIn).rejects.toThrow(text);
    expect(exchange).not.toHaveBeenCalled();
  });

  it("a callback that is not an address fails with the parser's error", async () => {
    const f = fakeHooks();
    const signIn = browserSignIn(f.hooks, deps);
    await vi.waitFor(() => expect(f.opened).toHaveLength(1));
    f.deliver("not a url");
    await expect(signIn).rejects.toBeInstanceOf(TypeError);
  });

  it("times out after 300 seconds and ends the subscription; a page that cannot be opened ends the same way", async () => {
    vi.useFakeTimers();
    const f = fakeHooks({ openUrl: () => Promise.reject("Could not open the link.") });
    const signIn = browserSignIn(f.hooks, deps);
    const outcome = signIn.catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(signInTimeoutMs - 1);
    expect(f.released).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe(timedOutText);
    expect(f.released).toHaveBeenCalledTimes(1);
    f.deliver(`http://127.0.0.1:1/?state=${pkce.state}&code=late`);
    expect(exchange).not.toHaveBeenCalled();
  });

  it.each([
    ["a listener that cannot start passes its plain text on", { startLoopback: () => Promise.reject("Address in use") }, "Address in use"],
    ["a failed subscription that is a text", { onCallback: () => Promise.reject("denied") }, new Error(subscribeFailedText)],
    ["a failed subscription that is an error", { onCallback: () => Promise.reject(new Error("bus gone")) }, new Error("bus gone")],
  ] as const)("%s", async (_name, overrides, failure) => {
    vi.useFakeTimers();
    const f = fakeHooks(overrides as Partial<BrowserSignInHooks>);
    await expect(browserSignIn(f.hooks, deps)).rejects.toEqual(failure);
    expect(f.opened).toEqual([]);
    // No timer is left to fire later.
    expect(vi.getTimerCount()).toBe(0);
  });

  it("without hooks it is not set up", async () => {
    await expect(browserSignIn(null, deps)).rejects.toThrow(notSetUpText);
  });
});
