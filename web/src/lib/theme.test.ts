import { afterEach, describe, expect, it, vi } from "vitest";
import { applyTheme, initTheme, parseTheme, readTheme, resolveTheme, setTheme } from "./theme";

// A controllable "(prefers-color-scheme: dark)" query.
function fakeSystemAppearance(dark: boolean) {
  const listeners = new Set<() => void>();
  const media = {
    matches: dark,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  vi.stubGlobal("matchMedia", (query: string) => {
    expect(query).toBe("(prefers-color-scheme: dark)");
    return media;
  });
  return {
    switchTo(nextDark: boolean) {
      media.matches = nextDark;
      listeners.forEach((listener) => listener());
    },
    listenerCount: () => listeners.size,
  };
}

const themeAttribute = () => document.documentElement.getAttribute("data-theme");

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("theme preference", () => {
  it.each([
    [null, "light"],
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["Dark", "light"],
    ["", "light"],
    ["auto", "light"],
  ] as const)("stored %j reads as %j", (stored, expected) => {
    expect(parseTheme(stored)).toBe(expected);
  });

  it.each([
    ["light", false, "light"],
    ["light", true, "light"],
    ["dark", false, "dark"],
    ["system", false, "light"],
    ["system", true, "dark"],
  ] as const)("%s with a dark system %s resolves to %s", (pref, dark, expected) => {
    expect(resolveTheme(pref, dark)).toBe(expected);
  });

  it("starts light with nothing stored, also without a media query", () => {
    vi.stubGlobal("matchMedia", undefined);
    const stop = initTheme();
    expect(themeAttribute()).toBe("light");
    stop();
  });

  it("setTheme stores the choice and applies it", () => {
    fakeSystemAppearance(true);
    setTheme("system");
    expect(localStorage.getItem("pl:theme")).toBe("system");
    expect(themeAttribute()).toBe("dark");
    setTheme("light");
    expect(readTheme()).toBe("light");
    expect(themeAttribute()).toBe("light");
  });

  it("follows the system appearance only while system is stored", () => {
    const system = fakeSystemAppearance(false);
    localStorage.setItem("pl:theme", "system");
    const stop = initTheme();
    expect(themeAttribute()).toBe("light");
    system.switchTo(true);
    expect(themeAttribute()).toBe("dark");

    setTheme("light");
    system.switchTo(false);
    system.switchTo(true);
    expect(themeAttribute()).toBe("light");

    stop();
    expect(system.listenerCount()).toBe(0);
  });

  it("reads light when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readTheme()).toBe("light");
    applyTheme(readTheme());
    expect(themeAttribute()).toBe("light");
  });
});
