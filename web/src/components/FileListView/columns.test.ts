import { beforeEach, describe, expect, it } from "vitest";
import {
  DEFAULT_ORDER,
  loadColumnOrder,
  loadColumnWidths,
  reorderColumns,
  resizedWidth,
  saveColumnOrder,
  saveColumnWidths,
  type ColumnKey,
} from "./columns";

const defaults = { name: 360, size: 96, pct: 140, files: 88, mod: 104 };

describe("column widths", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["nothing stored", null, defaults],
    ["empty text", "", defaults],
    ["not JSON", "{nope", defaults],
    ["an array", "[1,2,3]", defaults],
    ["null", "null", defaults],
    ["below minimum is raised", '{"size":20}', { ...defaults, size: 70 }],
    ["no upper bound", '{"size":5000}', { ...defaults, size: 5000 }],
    ["a text value is ignored", '{"files":"120"}', defaults],
    ["null and infinite-ish values are ignored", '{"name":null,"mod":1e999}', defaults],
    ["unknown keys are ignored", '{"zzz":3,"pct":200}', { ...defaults, pct: 200 }],
  ])("%s", (_name, stored, want) => {
    if (stored !== null) localStorage.setItem("sm.fl.widths", stored);
    expect(loadColumnWidths()).toEqual(want);
  });

  it("writes all five keys in table order", () => {
    saveColumnWidths({ mod: 1, files: 2, pct: 3, size: 4, name: 5 });
    expect(localStorage.getItem("sm.fl.widths")).toBe('{"name":5,"size":4,"pct":3,"files":2,"mod":1}');
  });

  it("survives storage that throws", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    } as unknown as Storage;
    expect(loadColumnWidths(broken)).toEqual(defaults);
    expect(loadColumnOrder(broken)).toEqual(DEFAULT_ORDER);
    expect(() => saveColumnWidths(defaults, broken)).not.toThrow();
    expect(() => saveColumnOrder(DEFAULT_ORDER, broken)).not.toThrow();
  });
});

describe("column order", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["nothing stored", null, DEFAULT_ORDER],
    ["a valid permutation", '["mod","name","size","pct","files"]', ["mod", "name", "size", "pct", "files"]],
    ["four keys", '["name","size","pct","files"]', DEFAULT_ORDER],
    ["a key twice", '["name","name","pct","files","mod"]', DEFAULT_ORDER],
    ["an unknown key", '["name","size","pct","files","age"]', DEFAULT_ORDER],
    ["not JSON", "[", DEFAULT_ORDER],
    ["an object", '{"0":"name"}', DEFAULT_ORDER],
  ])("%s", (_name, stored, want) => {
    if (stored !== null) localStorage.setItem("sm.fl.order", stored);
    expect(loadColumnOrder()).toEqual(want);
  });

  it.each([
    ["name", "files", ["size", "pct", "files", "name", "mod"]],
    ["mod", "size", ["name", "mod", "size", "pct", "files"]],
    ["pct", "pct", ["name", "size", "pct", "files", "mod"]],
  ] as [ColumnKey, ColumnKey, ColumnKey[]][])("dragging %s onto %s", (dragged, target, want) => {
    expect(reorderColumns(DEFAULT_ORDER, dragged, target)).toEqual(want);
  });

  it("resizing stops at the minimum and follows the pointer from the start point", () => {
    expect(resizedWidth("size", 96, 300, -200)).toBe(70);
    expect(resizedWidth("size", 96, 300, 400)).toBe(196);
  });
});
