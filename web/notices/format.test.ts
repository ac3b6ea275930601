// @vitest-environment node
import { describe, expect, it } from "vitest";
import { commonLicenseRefs, formatNotices, licenseNames, type NoticesInput } from "./format";

const dep5 = (licences: string[], extra = "") =>
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: x\n\n" +
  licences.map((l) => `Files: *\nCopyright: someone\nLicense: ${l}\n`).join("\n") +
  extra;

const input = (over: Partial<NoticesInput> = {}): NoticesInput => ({
  product: "Pellora Virorov Uvoride",
  maker: "Pellora",
  date: "2025-01-02",
  web: [],
  system: [],
  commonLicenses: [],
  ...over,
});

describe("copyright files", () => {
  it("names the licences of a machine-readable file once each, in order", () => {
    const text = dep5(["LGPL-2.1+", "Expat", "LGPL-2.1+", "CC0-1.0 or Apache-2.0"], "\nLicense: Expat\n Permission is hereby granted\n");
    expect(licenseNames(text, new Set())).toEqual(["LGPL-2.1+", "Expat", "CC0-1.0 or Apache-2.0"]);
  });

  it("names the common licences a free-form file refers to, when they exist here", () => {
    const text =
      "This is the GNU C library.\n" +
      "see `/usr/share/common-licenses/LGPL-2.1'. And /usr/share/common-licenses/GPL-2.\n" +
      "Also /usr/share/common-licenses/GPL-2 again and /usr/share/common-licenses/Nowhere.";
    expect(commonLicenseRefs(text)).toEqual(["LGPL-2.1", "GPL-2", "Nowhere"]);
    expect(licenseNames(text, new Set(["GPL-2", "LGPL-2.1"]))).toEqual(["LGPL-2.1", "GPL-2"]);
  });
});

describe("notices text", () => {
  it("starts with the heading, the acknowledgement and the date, then the two framed sections", () => {
    const text = formatNotices(input());
    const lines = text.split("\n");
    expect(lines[0]).toBe("Pellora Virorov Uvoride - Third-Party Software Notices");
    expect(text).toContain("Each component is\nprovided under its own licence, whose full text follows.");
    expect(text).toContain("Pellora gratefully\nacknowledges these projects");
    expect(text).toContain("acknowledges these projects and their authors.\n\nGenerated on 2025-01-02.\n\n" + "=".repeat(80));
    // Nothing meant for whoever releases the program: a user cannot act on it.
    expect(text).not.toMatch(/regenerate|before each release/i);
    const rule = "=".repeat(80);
    const titles = lines.flatMap((line, i) => (lines[i - 1] === rule && lines[i + 1] === rule ? [line] : []));
    expect(titles).toEqual([
      "Web interface: the npm packages of the page's script bundle",
      "Native back end: the Debian packages it links and the libraries built into it",
    ]);
  });

  it("groups web packages that share a licence text, separated by 11 dashes", () => {
    const mit = (holder: string) => `MIT License\r\n\r\nCopyright (c) ${holder}\r\n`;
    const text = formatNotices(
      input({
        web: [
          { name: "preact", version: "10.0.0", licenseText: mit("Jason") },
          { name: "@sentry/core", version: "1.0.0", licenseText: mit("Sentry") },
          { name: "@sentry/browser", version: "1.0.0", licenseText: mit("Sentry") + "\n\n" },
        ],
      }),
    );
    const web = text.slice(text.indexOf("@sentry"), text.indexOf("=".repeat(80), text.indexOf("@sentry")));
    expect(web).toBe(
      "@sentry/browser 1.0.0\n@sentry/core 1.0.0\n\nMIT License\n\nCopyright (c) Sentry\n" +
        "\n-----------\n\n" +
        "preact 10.0.0\n\nMIT License\n\nCopyright (c) Jason\n\n",
    );
  });

  it("opens each back-end group with a rule and its licences, lists its packages, then the copyright text", () => {
    const webkit = dep5(["LGPL-2+", "BSD-2-clause"], "\nLicense: LGPL-2+\n see /usr/share/common-licenses/LGPL-2.\n");
    const text = formatNotices(
      input({
        system: [
          { name: "libwebkit2gtk-4.1-0", version: "2.50", copyright: webkit },
          { name: "libc6", version: "2.36", copyright: "glibc\nsee /usr/share/common-licenses/LGPL-2.1\n" },
          { name: "libjavascriptcoregtk-4.1-0", version: "2.50", copyright: webkit },
        ],
        commonLicenses: [
          { name: "LGPL-2", text: "LGPL 2 TEXT" },
          { name: "LGPL-2.1", text: "LGPL 2.1 TEXT" },
          { name: "GPL", text: "GPL 3 TEXT" },
          { name: "GPL-3", text: "GPL 3 TEXT" },
        ],
      }),
    );
    const rule = "-".repeat(80);
    const groups = text.split(`${rule}\n`).slice(1);
    expect(groups).toHaveLength(3);
    expect(groups[0]).toBe(
      "Provided under these licences: LGPL-2+; BSD-2-clause.\n\n" +
        "libwebkit2gtk-4.1-0 2.50\nlibjavascriptcoregtk-4.1-0 2.50\n\n" +
        `${webkit.trimEnd()}\n\n`,
    );
    expect(groups[1]).toBe("Provided under these licences: LGPL-2.1.\n\nlibc6 2.36\n\nglibc\nsee /usr/share/common-licenses/LGPL-2.1\n\n");
    // Only the texts referred to, each once.
    expect(groups[2]).toBe(
      "The full texts of the licences that the copyright texts above refer to in /usr/share/common-licenses: LGPL-2; LGPL-2.1.\n\n" +
        "LGPL-2\n\nLGPL 2 TEXT\n\nLGPL-2.1\n\nLGPL 2.1 TEXT\n",
    );
  });

  it("gives one text for common licences that are the same file under two names", () => {
    const text = formatNotices(
      input({
        system: [{ name: "gcc", version: "12", copyright: "see /usr/share/common-licenses/GPL and /usr/share/common-licenses/GPL-3" }],
        commonLicenses: [
          { name: "GPL", text: "GPL 3 TEXT\n" },
          { name: "GPL-3", text: "GPL 3 TEXT" },
        ],
      }),
    );
    expect(text).toContain("refer to in /usr/share/common-licenses: GPL, GPL-3.\n\nGPL, GPL-3\n\nGPL 3 TEXT\n");
    expect(text.match(/GPL 3 TEXT/g)).toHaveLength(1);
  });
});
