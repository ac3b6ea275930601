import { describe, expect, it } from "vitest";
import {
  buildQuickWinCatalog,
  catalogEntry,
  groupQuickWins,
  safeSize,
  summarizeQuickWins,
  sumSizes,
} from "./catalog";
import { platformWords } from "../../lib/platform";

const qw = (key: string, size: number, count = 1) => ({ key, size, count, files: [] });

describe("quick-win catalogue", () => {
  it("takes the details that name what a bucket holds from the platform's words", () => {
    expect(catalogEntry("tempCache").detail).toBe("Apps and browsers rebuild these on their own");
    expect(catalogEntry("devCaches").detail).toBe(platformWords("linux").devCachesDetail);
    expect(buildQuickWinCatalog(platformWords("windows")).tempCache?.detail).toBe(
      "Windows, browsers and installers rebuild these on their own",
    );
    expect(buildQuickWinCatalog(platformWords("macos")).devCaches?.detail).toBe(
      "Xcode build output, simulator support files, Homebrew and npm caches. Rebuilt the next time you build",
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
  // A result without the combinations, as older scans wrote it.
  const noCombos = { totalSize: 10_000 };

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
    expect(sumSizes(s, noCombos)).toBe(2200);
    expect(safeSize(s, noCombos)).toBe(1000);
  });

  it("sums to zero for no findings", () => {
    expect(summarizeQuickWins([])).toEqual([]);
    expect(sumSizes([], noCombos)).toBe(0);
    expect(safeSize([], noCombos)).toBe(0);
    expect(sumSizes([], { totalSize: 5, quickWinCombos: [] })).toBe(0);
  });

  it("without the combinations never claims more than the scanned size", () => {
    const s = summarizeQuickWins(wins);
    expect(sumSizes(s, { totalSize: 1500 })).toBe(1500);
    expect(safeSize(s, { totalSize: 700 })).toBe(700);
  });

  it("groups by effort in the order safe, archive, check, leaving out empty groups", () => {
    const groups = groupQuickWins([qw("downloads", 5), qw("mystery", 7), qw("tempCache", 3), qw("devCaches", 4)], noCombos);
    expect(groups.map((g) => [g.group.title, g.items.map((i) => i.key), g.total])).toEqual([
      ["Safe to remove", ["devCaches", "tempCache"], 7],
      ["Worth a look first", ["mystery", "downloads"], 12],
    ]);
  });
});

describe("totals over buckets that share files", () => {
  // A small tree counted by hand, as the back end reports it: a Homebrew cache file of 100 bytes
  // (tempCache and devCaches), an old 500 MiB video in Downloads (downloads, oldLarge, largeMedia), a
  // new 50 MiB video there (downloads, largeMedia), 7 bytes in Downloads/tmp (downloads, tempCache),
  // 11 bytes in .cache (devCaches), 13 bytes in tmp (tempCache) and a 1000-byte file in no bucket.
  const O = 524_288_000;
  const M = 52_428_800;
  const result = {
    totalSize: 100 + O + M + 7 + 11 + 13 + 1000,
    quickWins: [qw("oldLarge", O), qw("largeMedia", O + M), qw("downloads", O + M + 7), qw("tempCache", 120), qw("devCaches", 111)],
    quickWinCombos: [
      { keys: ["tempCache"], size: 13, count: 1 },
      { keys: ["tempCache", "downloads"], size: 7, count: 1 },
      { keys: ["downloads", "largeMedia"], size: M, count: 1 },
      { keys: ["downloads", "oldLarge", "largeMedia"], size: O, count: 1 },
      { keys: ["devCaches"], size: 11, count: 1 },
      { keys: ["tempCache", "devCaches"], size: 100, count: 1 },
    ],
  };
  const findings = summarizeQuickWins(result.quickWins);

  it("counts each file once in the freeable and the safe total", () => {
    // The bucket sizes add up to 238 + 3 O + 2 M, more than the scanned size.
    expect(findings.reduce((s, f) => s + f.size, 0)).toBeGreaterThan(result.totalSize);
    expect(sumSizes(findings, result)).toBe(131 + O + M);
    expect(safeSize(findings, result)).toBe(131); // not 120 + 111
  });

  it("counts each file once in every group total", () => {
    const totals = groupQuickWins(result.quickWins, result).map((g) => [g.group.effort, g.total]);
    expect(totals).toEqual([
      ["safe", 131],
      ["archive", O + M], // not O + (O + M)
      ["check", O + M + 7],
    ]);
  });

  it.each([
    [["tempCache"], 120],
    [["devCaches"], 111],
    [["downloads", "tempCache"], O + M + 7 + 113],
    [["oldLarge", "largeMedia", "downloads", "tempCache", "devCaches"], 131 + O + M],
  ])("the union of %j is %i bytes", (keys, bytes) => {
    expect(sumSizes(keys.map((key) => ({ key, size: 1 })), result)).toBe(bytes);
  });
});
