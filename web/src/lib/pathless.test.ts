import { describe, expect, it } from "vitest";
import { nodeKey, pathlessKind } from "./pathless";

describe("pathlessKind", () => {
  it.each([
    ["12 smaller items", "", "grouped"],
    ["3 items beyond the path limit", "", "beyondPathLimit"],
    ["1 item beyond the path limit", "", "beyondPathLimit"],
    ["12345 items beyond the path limit", "", "beyondPathLimit"],
    // Only the whole ending counts: without its leading space the name is no folded node's.
    ["beyond the path limit", "", "grouped"],
    // A real file may carry any name; its path decides.
    ["3 items beyond the path limit", "/d/3 items beyond the path limit", null],
    ["12 smaller items", "/d/12 smaller items", null],
    ["report.pdf", "/d/report.pdf", null],
  ] as const)("%s at %j is %s", (name, path, want) => {
    expect(pathlessKind({ name, path })).toBe(want);
  });
});

describe("nodeKey", () => {
  it("keeps every child of a folder apart, both path-less nodes included", () => {
    const siblings = [
      { name: "3 items beyond the path limit", path: "" },
      { name: "12 smaller items", path: "" },
      // Files named like the path-less nodes, and one named like their keys' text.
      { name: "12 smaller items", path: "/d/12 smaller items" },
      { name: "3 items beyond the path limit", path: "3 items beyond the path limit" },
      { name: "report.pdf", path: "/d/report.pdf" },
    ];
    const keys = siblings.map(nodeKey);
    expect(new Set(keys).size).toBe(siblings.length);
    expect(keys.slice(2)).toEqual(["/d/12 smaller items", "3 items beyond the path limit", "/d/report.pdf"]);
  });
});
