import { describe, expect, it } from "vitest";
import { cutStart, Ellipsis } from "./cutStart";

// A monospace measure: every character (grapheme) one unit wide.
const within = (width: number) => (s: string) => Array.from(new Intl.Segmenter().segment(s)).length <= width;

describe("cutStart", () => {
  it.each([
    ["/home/ana/report.pdf", 30, "/home/ana/report.pdf"],
    ["/home/ana/report.pdf", 20, "/home/ana/report.pdf"],
    ["/home/ana/report.pdf", 19, `${Ellipsis}ome/ana/report.pdf`],
    ["/home/ana/report.pdf", 11, `${Ellipsis}report.pdf`],
    ["/home/ana/report.pdf", 1, Ellipsis],
    ["/home/ana/report.pdf", 0, Ellipsis],
    ["", 0, ""],
  ])("cuts %j to %i units as %j", (text, width, shown) => {
    expect(cutStart(text, within(width))).toBe(shown);
  });

  it("never splits a character the reader sees as one", () => {
    // A flag (two code points), an accent written as a combining mark, and a name after them.
    const text = "/x/🇫🇷/e\u0301t\u00e9/name";
    for (let width = 1; width <= 14; width++) {
      const shown = cutStart(text, within(width));
      expect(text.endsWith(shown.replace(Ellipsis, ""))).toBe(true);
      expect(shown.replace(Ellipsis, "").startsWith("\u0301")).toBe(false);
      expect(shown).not.toMatch(/^…[\uDC00-\uDFFF]/);
    }
    expect(cutStart(text, within(11))).toBe(`${Ellipsis}🇫🇷/e\u0301t\u00e9/name`);
  });
});
