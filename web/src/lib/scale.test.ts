import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent } from "@testing-library/preact";
import { setTransport, type Transport } from "./bridge";
import { installZoomKeys, parseUiScale, readUiScale, setUiScale, stepFrom, UiScaleSteps } from "./scale";

let zooms: number[];
let previous: Transport;
let removeKeys: (() => void) | null = null;

beforeEach(() => {
  zooms = [];
  previous = setTransport(async (cmd, args) => {
    expect(cmd).toBe("plugin:webview|set_webview_zoom");
    zooms.push(args.value as number);
    return null;
  });
});

afterEach(() => {
  removeKeys?.();
  removeKeys = null;
  setTransport(previous);
});

const key = (k: string, mods: { ctrlKey?: boolean; metaKey?: boolean } = { ctrlKey: true }) =>
  // fireEvent returns false when the default action was suppressed.
  !fireEvent.keyDown(window, { key: k, ...mods });

describe("scale preference", () => {
  it("has the six steps with 1 second", () => {
    expect(UiScaleSteps).toEqual([0.9, 1, 1.15, 1.3, 1.5, 1.75]);
  });

  it.each([
    [null, 1],
    ["0.9", 0.9],
    ["1", 1],
    ["1.15", 1.15],
    ["1.75", 1.75],
    ["1.0", 1],
    ["2", 1],
    ["abc", 1],
    ["", 1],
    ["1.2", 1],
  ] as const)("stored %j reads as %s", (stored, expected) => {
    expect(parseUiScale(stored)).toBe(expected);
  });

  it.each([
    [1, 1, 1.15],
    [1.75, 1, 1.75],
    [0.9, -1, 0.9],
    [1, -1, 0.9],
    [2, 1, 1.15],
  ])("stepping from %s by %s gives %s", (from, delta, expected) => {
    expect(stepFrom(from, delta)).toBe(expected);
  });

  it("stores the shortest decimal text and asks the shell to zoom, swallowing both failures", async () => {
    setUiScale(1.15);
    expect(localStorage.getItem("ui-scale")).toBe("1.15");
    expect(zooms).toEqual([1.15]);

    setTransport(async () => {
      throw "Permission webview:allow-set-webview-zoom not granted";
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => setUiScale(1.3)).not.toThrow();
    await Promise.resolve();
    expect(readUiScale()).toBe(1.15);
  });
});

describe("zoom keys", () => {
  it("applies the stored scale first, a bad value as 1", () => {
    localStorage.setItem("ui-scale", "2");
    removeKeys = installZoomKeys(() => undefined);
    expect(zooms).toEqual([1]);
    expect(localStorage.getItem("ui-scale")).toBe("1");
  });

  it("steps with Control or Command, clamps at both ends and resets with 0", () => {
    const changes: number[] = [];
    removeKeys = installZoomKeys((scale) => changes.push(scale));
    zooms.length = 0;

    expect(key("=")).toBe(true);
    expect(key("+", { metaKey: true })).toBe(true);
    expect(readUiScale()).toBe(1.3);
    for (let i = 0; i < 5; i++) key("+");
    expect(readUiScale()).toBe(1.75);
    expect(key("0", { metaKey: true })).toBe(true);
    expect(readUiScale()).toBe(1);
    key("-");
    expect(key("_")).toBe(true);
    expect(readUiScale()).toBe(0.9);

    expect(changes).toEqual([1.15, 1.3, 1.5, 1.75, 1.75, 1.75, 1.75, 1, 0.9, 0.9]);
    expect(zooms).toEqual(changes);
  });

  it("leaves keys without Control or Command, and other keys, alone", () => {
    const onChange = vi.fn();
    removeKeys = installZoomKeys(onChange);
    expect(key("+", {})).toBe(false);
    expect(key("-", {})).toBe(false);
    expect(key("0", {})).toBe(false);
    expect(key("a")).toBe(false);
    expect(onChange).not.toHaveBeenCalled();
    expect(readUiScale()).toBe(1);
  });

  it("stops listening when removed", () => {
    const onChange = vi.fn();
    installZoomKeys(onChange)();
    expect(key("=")).toBe(false);
    expect(onChange).not.toHaveBeenCalled();
  });
});
