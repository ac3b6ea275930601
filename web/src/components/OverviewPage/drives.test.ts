import { describe, expect, it } from "vitest";
import { activeDrive, driveEntries, driveEntry, pctText } from "./drives";

const use = (pct: number) => ({ total: 1000, free: 1000 - pct * 10 });

describe("volume entries", () => {
  it.each([
    [use(92), 92, "crit"],
    [use(90), 90, "crit"],
    [use(80), 80, "warn"],
    [use(75), 75, "warn"],
    [use(40), 40, "ok"],
    [null, -1, "ok"],
    [{ total: 0, free: 0 }, -1, "ok"],
  ] as const)("usage %o gives %d %s", (usage, pct, state) => {
    const e = driveEntry("/x", usage);
    expect(e.pct).toBeCloseTo(pct, 9);
    expect(e.state).toBe(state);
  });

  it("sorts fullest first, keeps list order among equals, unmeasured last", () => {
    const entries = driveEntries(["/a", "/b", "/c", "/d", "/e"], {
      "/a": use(40),
      "/b": null,
      "/c": use(92),
      "/d": use(80),
      "/e": use(40),
    });
    expect(entries.map((e) => e.path)).toEqual(["/c", "/d", "/a", "/e", "/b"]);
    expect(entries.map(pctText)).toEqual(["92%", "80%", "40%", "40%", "removable"]);
  });

  it("before any usage arrives every volume is removable, in list order", () => {
    const entries = driveEntries(["/", "/mnt/b", "/mnt/a"], new Map());
    expect(entries.map((e) => [e.path, pctText(e)])).toEqual([
      ["/", "removable"],
      ["/mnt/b", "removable"],
      ["/mnt/a", "removable"],
    ]);
  });

  it("strips one trailing backslash from the label", () => {
    expect(driveEntry("C:\\", null).label).toBe("C:");
    expect(driveEntry("/", null).label).toBe("/");
  });

  it("marks the volume named like the scanned root, else the fullest", () => {
    const entries = driveEntries(["/", "/data"], { "/": use(50), "/data": use(95) });
    expect(activeDrive(entries, "/")?.path).toBe("/");
    expect(activeDrive(entries, "Downloads")?.path).toBe("/data");
    expect(activeDrive(entries, null)?.path).toBe("/data");
    expect(activeDrive([], "/")).toBeNull();
  });
});
