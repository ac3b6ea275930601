import { describe, expect, it } from "vitest";
import { squarify, worstRatio } from "./squarify";
import { canvasSize, cutName, layoutChildren, tileLabel } from "./layout";

const R = { x: 0, y: 0, w: 1000, h: 600 };
const rects = (values: number[], rect = R) =>
  squarify(values.map((value, i) => ({ value, i })), rect).map((p) => [p.item.i, p.rect.x, p.rect.y, p.rect.w, p.rect.h]);

describe("squarify", () => {
  it.each([
    { name: "3 and 1", values: [3, 1], want: [[0, 0, 0, 750, 600], [1, 750, 0, 250, 600]] },
    {
      name: "four equal sizes",
      values: [1, 1, 1, 1],
      want: [[0, 0, 0, 500, 300], [1, 0, 300, 500, 300], [2, 500, 0, 500, 300], [3, 500, 300, 500, 300]],
    },
    {
      name: "6 6 4 3 2 2 1",
      values: [6, 6, 4, 3, 2, 2, 1],
      want: [
        [0, 0, 0, 500, 300],
        [1, 0, 300, 500, 300],
        [2, 500, 0, 2000 / 7, 350],
        [3, 500 + 2000 / 7, 0, 1500 / 7, 350],
        [4, 500, 350, 200, 250],
        [5, 700, 350, 200, 250],
        [6, 900, 350, 100, 250],
      ],
    },
    { name: "zero gets no tile", values: [5, 0, 5], want: [[0, 0, 0, 500, 600], [2, 500, 0, 500, 600]] },
    { name: "single child covers all", values: [7], want: [[0, 0, 0, 1000, 600]] },
    { name: "nothing positive", values: [0, -3], want: [] },
    { name: "empty", values: [], want: [] },
  ])("$name", ({ values, want }) => {
    const got = rects(values);
    expect(got.length).toBe(want.length);
    got.forEach((g, k) => g.forEach((v, j) => expect(v).toBeCloseTo(want[k]?.[j] ?? Number.NaN, 9)));
  });

  it("sorts largest first and keeps input order among equals", () => {
    const got = squarify([{ value: 1, id: "a" }, { value: 2, id: "b" }, { value: 1, id: "c" }], R).map((p) => p.item.id);
    expect(got).toEqual(["b", "a", "c"]);
  });

  it("fills the rectangle exactly, for any rectangle shape", () => {
    for (const rect of [R, { x: 10, y: 20, w: 300, h: 900 }, { x: 0, y: 0, w: 1, h: 1 }]) {
      const placed = squarify([9, 7, 5, 3, 3, 2, 1, 1, 0.5].map((value) => ({ value })), rect);
      const area = placed.reduce((s, p) => s + p.rect.w * p.rect.h, 0);
      expect(area).toBeCloseTo(rect.w * rect.h, 6);
      for (const p of placed) {
        expect(p.rect.x).toBeGreaterThanOrEqual(rect.x - 1e-9);
        expect(p.rect.y).toBeGreaterThanOrEqual(rect.y - 1e-9);
        expect(p.rect.x + p.rect.w).toBeLessThanOrEqual(rect.x + rect.w + 1e-9);
        expect(p.rect.y + p.rect.h).toBeLessThanOrEqual(rect.y + rect.h + 1e-9);
      }
    }
  });

  it("returns nothing for an empty rectangle", () => {
    expect(squarify([{ value: 1 }], { x: 0, y: 0, w: 0, h: 600 })).toEqual([]);
    expect(squarify([{ value: 1 }], { x: 0, y: 0, w: 100, h: -1 })).toEqual([]);
  });

  it("worstRatio matches its formula", () => {
    expect(worstRatio([150000], 600)).toBeCloseTo(2.4, 12);
    expect(worstRatio([150000, 150000], 600)).toBeCloseTo(5 / 3, 12);
  });
});

describe("canvasSize", () => {
  it.each([
    [undefined, 1000, 600],
    [0, 1000, 600],
    [2, 1095, 548],
    [1, 775, 775],
    [1000 / 600, 1000, 600],
    [Number.NaN, 1000, 600],
  ])("aspect %s gives %i x %i", (aspect, W, H) => {
    expect(canvasSize(aspect)).toEqual({ W, H });
  });
});

describe("layoutChildren", () => {
  const child = (name: string, size: number, path = `/r/${name}`) => ({ name, path, size });
  const folder = {
    children: [child("a", 6), child("b", 3), child("c", 1), child("3 smaller items", 2, ""), child("1 item beyond the path limit", 1, "")],
  };

  it("drops removed children and rescales the rest; path-less nodes stay", () => {
    const tiles = layoutChildren(folder, { W: 1000, H: 600 }, new Set(["/r/a", ""]));
    expect(tiles.map((t) => t.node.name)).toEqual(["b", "3 smaller items", "c", "1 item beyond the path limit"]);
    const area = tiles.reduce((s, t) => s + t.rect.w * t.rect.h, 0);
    expect(area).toBeCloseTo(600000, 6);
  });

  it("gives nothing for a file, an empty folder or all removed", () => {
    expect(layoutChildren({}, { W: 1000, H: 600 }, new Set())).toEqual([]);
    expect(layoutChildren({ children: [child("z", 0)] }, { W: 1000, H: 600 }, new Set())).toEqual([]);
    expect(layoutChildren({ children: [child("a", 5)] }, { W: 1000, H: 600 }, new Set(["/r/a"]))).toEqual([]);
  });
});

describe("tile labels", () => {
  it.each([
    [{ x: 0, y: 0, w: 48, h: 100 }, null],
    [{ x: 0, y: 0, w: 100, h: 18 }, null],
    [{ x: 0, y: 0, w: 49, h: 19 }, { limit: 7, withSize: false }],
    [{ x: 0, y: 0, w: 60, h: 37 }, { limit: 8, withSize: false }],
    [{ x: 0, y: 0, w: 61, h: 37 }, { limit: 8, withSize: true }],
    [{ x: 0, y: 0, w: 200, h: 36 }, { limit: 28, withSize: false }],
  ])("%o", (rect, want) => {
    expect(tileLabel(rect)).toEqual(want);
  });

  it.each([
    ["short", 7, "short"],
    ["exactly", 7, "exactly"],
    ["longer name", 7, "longer…"],
    ["😀😀😀😀😀😀😀😀", 6, "😀😀😀😀😀…"],
  ])("cutName(%s, %i)", (name, limit, want) => {
    expect(cutName(name, limit)).toBe(want);
    expect(Array.from(cutName(name, limit)).length).toBeLessThanOrEqual(limit);
  });
});
