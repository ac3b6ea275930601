import { describe, expect, it } from "vitest";
import {
  buildQuickWinCatalog,
  catalogEntry,
  groupQuickWins,
  safeSize,
  summarizeQuickWins,
  sumSizes,
} from "./catalog";

const qw = (key: string, size: number, count = 1) => ({ key, size, count, files: [] });

describe("quick-win catalogue", () => {
  it("uses the macOS wording for temporary files except on Windows", () => {
    expect(catalogEntry("tempCache").detail).toBe("Apps and browsers rebuild these on their own");
    expect(buildQuickWinCatalog(true).tempCache?.detail).toBe(
      "Windows, browsers and installers rebuild these on their own",
    );
  });

  it.each([
    ["tempCache", "safe"],
    ["devCaches", "safe"],
    ["oldLarge", "archive"],
    ["largeMedia", "archive"],
    ["downloads", "check"],
    ["windowsLeftovers", "check"],
    ["deviceBackups", "check"],
  ])("%s is %s", (key, effort) => {
    expect(catalogEntry(key).effort).toBe(effort);
  });

  it("gives an unknown key its own name, a fallback detail and the check effort", () => {
    expect(catalogEntry("mystery")).toEqual({
      title: "mystery",
      detail: "Review these before removing them",
      effort: "check",
    });
    // Inherited object members are not catalogue rows.
    expect(catalogEntry("toString").title).toBe("toString");
  });
});

describe("summaries", () => {
  const wins = [qw("downloads", 500, 3), qw("tempCache", 0), qw("devCaches", 1000, 9), qw("oldLarge", 500), qw("x", 200)];

  it("drops empty buckets and sorts biggest first, equal sizes in input order", () => {
    const s = summarizeQuickWins(wins);
    expect(s.map((f) => f.key)).toEqual(["devCaches", "downloads", "oldLarge", "x"]);
    expect(s[0]).toEqual({
      key: "devCaches",
      title: "Build and package caches",
      detail: catalogEntry("devCaches").detail,
      size: 1000,
      count: 9,
      effort: "safe",
    });
    expect(sumSizes(s)).toBe(2200);
    expect(safeSize(s)).toBe(1000);
  });

  it("sums to zero for no findings", () => {
    expect(summarizeQuickWins([])).toEqual([]);
    expect(sumSizes([])).toBe(0);
    expect(safeSize([])).toBe(0);
  });

  it("groups by effort in the order safe, archive, check, leaving out empty groups", () => {
    const groups = groupQuickWins([qw("downloads", 5), qw("mystery", 7), qw("tempCache", 3), qw("devCaches", 4)]);
    expect(groups.map((g) => [g.group.title, g.items.map((i) => i.key), g.total])).toEqual([
      ["Safe to remove", ["devCaches", "tempCache"], 7],
      ["Worth a look first", ["mystery", "downloads"], 12],
    ]);
  });
});
