// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { dpkgVersions, generationDate, parsePackageList, systemPackages, webPackages } from "./collect";
import { packageOfModule } from "./plugin";

let dir: string;
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "pellora-notices-"));
});
afterEach(() => rmSync(dir, { recursive: true, force: true }));

function put(path: string, text: string) {
  mkdirSync(join(dir, path, ".."), { recursive: true });
  writeFileSync(join(dir, path), text);
}

function npmPackage(path: string, version: string, licence?: [string, string]) {
  put(`${path}/package.json`, JSON.stringify({ version }));
  if (licence) put(`${path}/${licence[0]}`, licence[1]);
}

describe("web packages", () => {
  it("takes every installed package that is not only for development, nested ones by their own name", () => {
    put(
      "package-lock.json",
      JSON.stringify({
        packages: {
          "": { name: "app" },
          "node_modules/preact": { version: "10.0.0" },
          "node_modules/@scope/lib": { version: "2.0.0" },
          "node_modules/@scope/lib/node_modules/tiny": { version: "0.1.0" },
          "node_modules/vite": { version: "6.0.0", dev: true },
          "node_modules/fsevents": { version: "2.0.0", dev: true, optional: true },
          "node_modules/maybe": { version: "1.0.0", devOptional: true },
          "node_modules/@other-os/binding": { version: "1.0.0", optional: true },
        },
      }),
    );
    npmPackage("node_modules/preact", "10.0.1", ["LICENSE", "preact licence"]);
    npmPackage("node_modules/@scope/lib", "2.0.0", ["LICENSE.md", "lib licence"]);
    npmPackage("node_modules/@scope/lib/node_modules/tiny", "0.1.0", ["licence.txt", "tiny licence"]);
    expect(webPackages(dir)).toEqual([
      { name: "preact", version: "10.0.1", licenseText: "preact licence" },
      { name: "@scope/lib", version: "2.0.0", licenseText: "lib licence" },
      { name: "tiny", version: "0.1.0", licenseText: "tiny licence" },
    ]);
  });

  it("refuses a package without a licence file", () => {
    put("package-lock.json", JSON.stringify({ packages: { "node_modules/bare": { version: "1.0.0" } } }));
    npmPackage("node_modules/bare", "1.0.0");
    expect(() => webPackages(dir)).toThrow(/bare ships no licence file/);
  });

  it("finds the npm package of a bundled module", () => {
    expect(packageOfModule("/w/node_modules/preact/dist/preact.mjs")).toBe("preact");
    expect(packageOfModule("/w/node_modules/@sentry/core/build/esm/index.js")).toBe("@sentry/core");
    expect(packageOfModule("/w/node_modules/a/node_modules/b/x.js")).toBe("b");
    expect(packageOfModule("/w/src/main.tsx")).toBeNull();
  });
});

describe("back-end packages", () => {
  it("reads the list without comments and blank lines", () => {
    expect(parsePackageList("# head\nlibc6\n\n  libtbb12  # the pool\n#x\n")).toEqual(["libc6", "libtbb12"]);
  });

  it("takes each package's copyright file and installed version, and names a missing one", () => {
    put("doc/libc6/copyright", "glibc text");
    const versions = (names: string[]) => new Map(names.map((n) => [n, "2.36-9"]));
    expect(systemPackages(["libc6"], join(dir, "doc"), versions)).toEqual([
      { name: "libc6", version: "2.36-9", copyright: "glibc text" },
    ]);
    expect(() => systemPackages(["libnothere1"], join(dir, "doc"), versions)).toThrow(/libnothere1\/copyright is missing/);
  });

  it("asks dpkg once for the versions and names every package that is not installed", () => {
    const found = dpkgVersions(["libc6", "dpkg"]);
    expect([...found.keys()].sort()).toEqual(["dpkg", "libc6"]);
    expect(found.get("dpkg")).toMatch(/^\d/);
    expect(() => dpkgVersions(["libc6", "pellora-no-such-package", "pellora-nor-this"])).toThrow(
      "Debian packages not installed: pellora-no-such-package, pellora-nor-this",
    );
  });

  it("dates the notices by SOURCE_DATE_EPOCH when it is set", () => {
    expect(generationDate({ SOURCE_DATE_EPOCH: "1700000000" })).toBe("2023-11-14");
    expect(generationDate({}, Date.UTC(2024, 1, 29, 23, 59))).toBe("2024-02-29");
  });
});
