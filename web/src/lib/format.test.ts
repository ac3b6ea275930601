import { describe, expect, it } from "vitest";
import { ageInDays, formatSize, longAgeText, shortAgeText } from "./format";
import { ageLabel, categoryColor, categoryLabel } from "./labels";

const day = 86400;
// A fixed "now" with a fraction, as Date.now() / 1000 gives.
const now = 1_765_000_000.25;
const ago = (days: number) => now - days * day;

describe("display helpers", () => {
  const cases: [string, () => unknown, unknown][] = [
    ["formatSize 0", () => formatSize(0), "0 B"],
    ["formatSize negative", () => formatSize(-5), "0 B"],
    ["formatSize NaN", () => formatSize(Number.NaN), "0 B"],
    ["formatSize below one byte", () => formatSize(0.4), "0 B"],
    ["formatSize 1 B", () => formatSize(1), "1 B"],
    ["formatSize 1023 B", () => formatSize(1023), "1023 B"],
    ["formatSize 1024", () => formatSize(1024), "1.00 KB"],
    ["formatSize exact half rounds up", () => formatSize(1152), "1.13 KB"],
    ["formatSize just under 10 KB", () => formatSize(10229), "9.99 KB"],
    ["formatSize rounds up into 10.00 KB", () => formatSize(10239), "10.00 KB"],
    ["formatSize 10 KB", () => formatSize(10240), "10.0 KB"],
    ["formatSize 99.96 KB", () => formatSize(102359), "100.0 KB"],
    ["formatSize 100 KB", () => formatSize(102400), "100 KB"],
    ["formatSize 1 MiB - 1", () => formatSize(1048575), "1024 KB"],
    ["formatSize 1 MiB", () => formatSize(1048576), "1.00 MB"],
    ["formatSize 5 GiB", () => formatSize(5368709120), "5.00 GB"],
    ["formatSize 1 TiB", () => formatSize(1024 ** 4), "1.00 TB"],
    ["formatSize 1024 TiB stays in TB", () => formatSize(1024 ** 5), "1024 TB"],
    ["formatSize no digit grouping", () => formatSize(1024 ** 4 * 5000), "5000 TB"],

    ["shortAgeText absent", () => shortAgeText(undefined, now), "—"],
    ["shortAgeText null", () => shortAgeText(null, now), "—"],
    ["shortAgeText 0", () => shortAgeText(0, now), "—"],
    ["shortAgeText future", () => shortAgeText(now + 10 * day, now), "today"],
    ["shortAgeText 23 hours", () => shortAgeText(now - 23 * 3600, now), "today"],
    ["shortAgeText 25 hours", () => shortAgeText(now - 25 * 3600, now), "yesterday"],
    ["shortAgeText 2 days", () => shortAgeText(ago(2), now), "2d ago"],
    ["shortAgeText 29 days", () => shortAgeText(ago(29), now), "29d ago"],
    ["shortAgeText 30 days", () => shortAgeText(ago(30), now), "1mo ago"],
    ["shortAgeText 59 days", () => shortAgeText(ago(59), now), "1mo ago"],
    ["shortAgeText 360 days", () => shortAgeText(ago(360), now), "12mo ago"],
    ["shortAgeText 364 days", () => shortAgeText(ago(364), now), "12mo ago"],
    ["shortAgeText 365 days", () => shortAgeText(ago(365), now), "1y ago"],
    ["shortAgeText 1000 days", () => shortAgeText(ago(1000), now), "2y ago"],

    ["longAgeText future", () => longAgeText(now + day, now), "today"],
    ["longAgeText 1 day", () => longAgeText(ago(1), now), "yesterday"],
    ["longAgeText 29 days", () => longAgeText(ago(29), now), "29 days ago"],
    ["longAgeText 30 days", () => longAgeText(ago(30), now), "1 month ago"],
    ["longAgeText 45 days", () => longAgeText(ago(45), now), "1 month ago"],
    ["longAgeText 60 days", () => longAgeText(ago(60), now), "2 months ago"],
    ["longAgeText 359 days", () => longAgeText(ago(359), now), "11 months ago"],
    ["longAgeText 360 days", () => longAgeText(ago(360), now), "1 year ago"],
    ["longAgeText 719 days", () => longAgeText(ago(719), now), "1 year ago"],
    ["longAgeText 730 days", () => longAgeText(ago(730), now), "2 years ago"],

    ["ageInDays absent", () => ageInDays(undefined, now), null],
    ["ageInDays 0", () => ageInDays(0, now), null],
    ["ageInDays unrounded", () => ageInDays(now - 36 * 3600, now), 1.5],
    ["ageInDays future is negative", () => ageInDays(now + day / 2, now), -0.5],

    ["categoryLabel video", () => categoryLabel("video"), "Video"],
    ["categoryLabel app", () => categoryLabel("app"), "Apps & installers"],
    ["categoryLabel unknown", () => categoryLabel("spreadsheet"), "Other"],
    ["categoryLabel missing", () => categoryLabel(undefined), "Other"],
    ["categoryLabel prototype name", () => categoryLabel("constructor"), "Other"],
    ["categoryColor image", () => categoryColor("image"), "var(--cat-image)"],
    ["categoryColor unknown", () => categoryColor("spreadsheet"), "var(--cat-other)"],
    ["categoryColor missing", () => categoryColor(null), "var(--cat-other)"],
    ["ageLabel halfYear", () => ageLabel("halfYear"), "1 to 6 months"],
    ["ageLabel older", () => ageLabel("older"), "Over 2 years"],
    ["ageLabel unknown shows the key", () => ageLabel("decade"), "decade"],
    ["ageLabel prototype name shows the key", () => ageLabel("toString"), "toString"],
  ];

  it.each(cases)("%s", (_name, run, expected) => {
    expect(run()).toEqual(expected);
  });

  it("reads the clock when no time is given", () => {
    const nowSeconds = Date.now() / 1000;
    expect(shortAgeText(nowSeconds - 3 * day)).toBe("3d ago");
    expect(longAgeText(nowSeconds - 3 * day)).toBe("3 days ago");
    expect(ageInDays(nowSeconds - 2 * day)).toBeCloseTo(2, 3);
  });
});
