// @vitest-environment node
// The built page is what the native build embeds: exactly five files, named as the page refers to them.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { build } from "vite";
import { dpkgVersions, parsePackageList } from "./notices/collect";

const webDir = fileURLToPath(new URL(".", import.meta.url));
let outDir: string;
let files: string[];

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), "pellora-web-"));
  await build({
    root: webDir,
    configFile: join(webDir, "vite.config.ts"),
    logLevel: "silent",
    build: { outDir, emptyOutDir: true },
  });
  files = readdirSync(outDir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(outDir.length))
    .sort();
}, 180_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const tagged = (base: string, ext: string) => new RegExp(`^/assets/${base}-[A-Za-z0-9_-]{8}\\.${ext}$`);

describe("web build", () => {
  it("writes the page, one script bundle, one stylesheet, the notices script and the logo", () => {
    expect(files).toHaveLength(5);
    expect(files).toContain("/index.html");
    for (const pattern of [tagged("index", "js"), tagged("index", "css"), tagged("third-party-notices", "js"), tagged("128x128", "png")]) {
      expect(files.filter((file) => pattern.test(file))).toHaveLength(1);
    }
  });

  it("the page loads the bundle as a module and the stylesheet, both anonymous cross-origin, and nothing inline", () => {
    const html = readFileSync(join(outDir, "index.html"), "utf8");
    const script = files.find((file) => tagged("index", "js").test(file));
    const style = files.find((file) => tagged("index", "css").test(file));
    const compact = html.replace(/>\s+</g, "><").trim();
    expect(compact).toBe(
      '<!doctype html><html lang="en"><head><meta charset="UTF-8" />' +
        '<meta name="viewport" content="width=device-width, initial-scale=1.0" />' +
        "<title>Pellora Virorov Uvoride</title>" +
        `<script type="module" crossorigin src="${script}"></script>` +
        `<link rel="stylesheet" crossorigin href="${style}">` +
        '</head><body><div id="root"></div></body></html>',
    );
  });

  it("the notices script is loaded on demand and exports one text", () => {
    const notices = files.find((file) => tagged("third-party-notices", "js").test(file))!;
    const bundle = readFileSync(join(outDir, files.find((file) => tagged("index", "js").test(file))!), "utf8");
    const html = readFileSync(join(outDir, "index.html"), "utf8");
    expect(html).not.toContain(notices);
    expect(readFileSync(join(outDir, notices), "utf8")).toMatch(/export\s*\{\s*\w+ as default\s*\}/);
    // The page's code asks for it by its built name, not the source path.
    expect(bundle).not.toContain("third-party-notices.ts");
  });

  it("the notices name the bundled npm packages and the back end's Debian packages with their versions", () => {
    const notices = files.find((file) => tagged("third-party-notices", "js").test(file))!;
    // The module is one constant and its export: run it with the export turned into a return.
    const source = readFileSync(join(outDir, notices), "utf8").replace(/export\s*\{\s*(\w+) as default\s*\};?\s*$/, "return $1;");
    const text = new Function(source)() as string;
    expect(text.split("\n")[0]).toBe("Pellora Virorov Uvoride - Third-Party Software Notices");
    for (const name of ["preact", "@sentry/browser", "@sentry/core"]) {
      const { version } = JSON.parse(readFileSync(join(webDir, "node_modules", name, "package.json"), "utf8")) as {
        version: string;
      };
      expect(text).toContain(`\n${name} ${version}\n`);
    }
    const list = parsePackageList(readFileSync(join(webDir, "../backend/third-party-packages.txt"), "utf8"));
    expect(list).toContain("libwebkit2gtk-4.1-0");
    const versions = dpkgVersions(list);
    for (const name of list) expect(text).toContain(`\n${name} ${versions.get(name)}\n`);
  }, 60_000);

  it("the logo is a 128 x 128 RGBA PNG", () => {
    const logo = readFileSync(join(outDir, files.find((file) => tagged("128x128", "png").test(file))!));
    expect(logo.subarray(1, 4).toString("latin1")).toBe("PNG");
    expect(logo.readUInt32BE(16)).toBe(128);
    expect(logo.readUInt32BE(20)).toBe(128);
    expect(logo[24]).toBe(8);
    expect(logo[25]).toBe(6);
  });
});
