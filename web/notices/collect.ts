// Gathers what the notices are made of: the page's npm packages with their licence files, and the
// Debian packages of the back end's list with their copyright files and installed versions.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { commonLicenseRefs, commonLicensesDir, type CommonLicense, type SystemPackage, type WebPackage } from "./format";

interface LockEntry {
  version?: string;
  dev?: boolean;
  devOptional?: boolean;
  optional?: boolean;
}

const licenseFile = /^(licen[cs]e|copying)(\.(md|txt|markdown))?$/i;

/**
 * The packages that can reach the page's bundle: every package of the lock file that is not only a
 * development dependency, read from node_modules as installed.
 */
export function webPackages(webDir: string): WebPackage[] {
  const lock = JSON.parse(readFileSync(join(webDir, "package-lock.json"), "utf8")) as {
    packages: Record<string, LockEntry>;
  };
  const found: WebPackage[] = [];
  for (const [path, entry] of Object.entries(lock.packages)) {
    if (path === "" || entry.dev || entry.devOptional) continue;
    const dir = join(webDir, path);
    // An optional package for another platform is not installed, and cannot be in the bundle.
    if (entry.optional && !existsSync(dir)) continue;
    const name = path.slice(path.lastIndexOf("node_modules/") + "node_modules/".length);
    const manifest = JSON.parse(readFileSync(join(dir, "package.json"), "utf8")) as { version: string };
    const file = readdirSync(dir).find((f) => licenseFile.test(f));
    if (!file) throw new Error(`${name} ships no licence file in ${dir}: its notice cannot be generated`);
    found.push({ name, version: manifest.version, licenseText: readFileSync(join(dir, file), "utf8") });
  }
  return found;
}

/** The package names of the back end's list: one per line, "#" starts a comment. */
export function parsePackageList(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.replace(/#.*/, "").trim())
    .filter((line) => line !== "");
}

/** The installed version of each named Debian package. */
export type VersionLookup = (names: string[]) => Map<string, string>;

/** One dpkg-query for the whole list; a package that is not installed is named in the error. */
export const dpkgVersions: VersionLookup = (names) => {
  const run = spawnSync("dpkg-query", ["-W", "-f=${Package}\t${Version}\n", ...names], { encoding: "utf8" });
  const versions = new Map<string, string>();
  for (const line of (run.stdout ?? "").split("\n")) {
    const [name, version] = line.split("\t");
    // A package installed for two architectures is listed twice with one version.
    if (name && version && !versions.has(name)) versions.set(name, version);
  }
  const missing = names.filter((name) => !versions.has(name));
  if (missing.length > 0) {
    throw new Error(`Debian packages not installed: ${missing.join(", ")} (bash scripts/install-deps.sh installs them)`);
  }
  return versions;
};

export function systemPackages(names: string[], docDir = "/usr/share/doc", versions: VersionLookup = dpkgVersions): SystemPackage[] {
  const installed = versions(names);
  return names.map((name) => {
    const file = join(docDir, name, "copyright");
    if (!existsSync(file)) throw new Error(`${file} is missing: the notice of ${name} cannot be generated`);
    return { name, version: installed.get(name)!, copyright: readFileSync(file, "utf8") };
  });
}

/** The common licences the copyright files refer to, for those that exist here. */
export function commonLicenses(packages: SystemPackage[], dir = commonLicensesDir): CommonLicense[] {
  const names = [...new Set(packages.flatMap((p) => commonLicenseRefs(p.copyright)))];
  return names
    .filter((name) => existsSync(join(dir, name)))
    .map((name) => ({ name, text: readFileSync(join(dir, name), "utf8") }));
}

/** The day of generation; SOURCE_DATE_EPOCH fixes it for reproducible builds. */
export function generationDate(env: NodeJS.ProcessEnv = process.env, now = Date.now()): string {
  const epoch = Number(env.SOURCE_DATE_EPOCH);
  const ms = env.SOURCE_DATE_EPOCH && Number.isFinite(epoch) ? epoch * 1000 : now;
  return new Date(ms).toISOString().slice(0, 10);
}

/** Replaces the file in one step, so a reader never sees half of it. */
export function writeAtomically(path: string, text: string): void {
  mkdirSync(dirname(path), { recursive: true });
  const temporary = `${path}.${process.pid}.tmp`;
  writeFileSync(temporary, text);
  renameSync(temporary, path);
}
