import { describe, expect, it } from "vitest";
import { nextSort, shareOf, visibleRows, type ListFilters, type ListNode } from "./rows";

const NOW = 1_800_000_000;
const DAY = 86_400;
const file = (name: string, size: number, modified?: number, category = "other"): ListNode => ({
  name,
  path: `/r/${name}`,
  size,
  files: 1,
  modified,
  category,
});
const dir = (name: string, size: number, files: number, modified?: number): ListNode => ({
  name,
  path: `/r/${name}`,
  size,
  files,
  modified,
  children: [],
});
const group: ListNode = { name: "4 smaller items", path: "", size: 10, files: 4, category: "other" };

const node = {
  children: [
    dir("Movies", 5_000_000_000, 12, NOW - 400 * DAY),
    file("clip.mp4", 200_000_000, NOW - 30 * DAY, "video"),
    file("b.pdf", 20_000_000, NOW - 29 * DAY, "pdf"),
    file("Zeta.txt", 5_000, undefined, "document"),
    file("alpha.txt", 5_000, 0),
    file("nocat", 5_000, NOW - DAY),
    group,
  ],
};
const any: ListFilters = { minSize: 0, minAgeDays: 0, type: "all" };
const bySize = { key: "size", dir: "desc" } as const;
const names = (rows: ListNode[]) => rows.map((r) => r.name);

describe("file list rows", () => {
  it.each([
    ["no filters keep scan order", any, bySize, ["Movies", "clip.mp4", "b.pdf", "Zeta.txt", "alpha.txt", "nocat", "4 smaller items"]],
    ["minimum size", { ...any, minSize: 10_485_760 }, bySize, ["Movies", "clip.mp4", "b.pdf"]],
    ["age: 30 days passes exactly, unknown times and the grouping node drop", { ...any, minAgeDays: 30 }, bySize, ["Movies", "clip.mp4"]],
    ["type drops folders, even the video folder", { ...any, type: "video" }, bySize, ["clip.mp4"]],
    ["missing category counts as other; grouping node is other", { ...any, type: "other" }, bySize, ["alpha.txt", "nocat", "4 smaller items"]],
    ["size ascending keeps equal sizes in scan order", any, { key: "size", dir: "asc" }, ["4 smaller items", "Zeta.txt", "alpha.txt", "nocat", "b.pdf", "clip.mp4", "Movies"]],
    ["name ascending uses locale collation", any, { key: "name", dir: "asc" }, ["4 smaller items", "alpha.txt", "b.pdf", "clip.mp4", "Movies", "nocat", "Zeta.txt"]],
    ["modified ascending puts unknown times first", any, { key: "modified", dir: "asc" }, ["Zeta.txt", "alpha.txt", "4 smaller items", "Movies", "clip.mp4", "b.pdf", "nocat"]],
    ["modified descending puts unknown times last", any, { key: "modified", dir: "desc" }, ["nocat", "b.pdf", "clip.mp4", "Movies", "Zeta.txt", "alpha.txt", "4 smaller items"]],
    ["files descending", any, { key: "files", dir: "desc" }, ["Movies", "4 smaller items", "clip.mp4", "b.pdf", "Zeta.txt", "alpha.txt", "nocat"]],
  ] as const)("%s", (_name, filters, sort, want) => {
    expect(names(visibleRows(node, new Set(), filters, sort, NOW))).toEqual(want);
  });

  it("hides removed paths but never a path-less node", () => {
    const folded: ListNode = { name: "2 items beyond the path limit", path: "", size: 7, files: 2, category: "other" };
    const withFolded = { children: [...node.children, folded] };
    const rows = visibleRows(withFolded, new Set(["/r/Movies", "/r/b.pdf", ""]), any, bySize, NOW);
    expect(names(rows)).toEqual(["clip.mp4", "Zeta.txt", "alpha.txt", "nocat", "4 smaller items", "2 items beyond the path limit"]);
  });

  it("lists nothing for a file node", () => {
    expect(visibleRows(file("x", 1), new Set(), any, bySize, NOW)).toEqual([]);
  });

  it("computes shares against the parent, 0 for an empty parent", () => {
    expect(Math.round(shareOf(1, 3))).toBe(33);
    expect(shareOf(5, 0)).toBe(0);
  });

  it.each([
    [{ key: "size", dir: "desc" }, "size", { key: "size", dir: "asc" }],
    [{ key: "size", dir: "asc" }, "name", { key: "name", dir: "asc" }],
    [{ key: "name", dir: "asc" }, "files", { key: "files", dir: "desc" }],
    [{ key: "files", dir: "desc" }, "modified", { key: "modified", dir: "desc" }],
  ] as const)("sort %o then %s", (cur, key, want) => {
    expect(nextSort(cur, key)).toEqual(want);
  });
});
