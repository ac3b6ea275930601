// Writes the third-party notices when a build, the development server or the tests start, and fails
// a build whose bundle holds an npm package that the notices do not name.
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";
import { commonLicenses, generationDate, parsePackageList, systemPackages, webPackages, writeAtomically } from "./collect";
import { formatNotices } from "./format";

export interface NoticesOptions {
  webDir: string;
  /** The back end's list of Debian packages. */
  packageList: string;
  /** The generated text, which the notices module imports. */
  outFile: string;
}

/** The npm package a bundled module comes from, or null for the page's own code. */
export function packageOfModule(id: string): string | null {
  const m = /.*node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(id);
  return m ? (m[1] ?? null) : null;
}

export function thirdPartyNotices(options: NoticesOptions): Plugin {
  let listed = new Set<string>();
  return {
    name: "pellora-third-party-notices",
    buildStart() {
      const web = webPackages(options.webDir);
      const system = systemPackages(parsePackageList(readFileSync(options.packageList, "utf8")));
      const text = formatNotices({
        product: "Pellora Virorov Uvoride",
        maker: "Pellora",
        date: generationDate(),
        web,
        system,
        commonLicenses: commonLicenses(system),
      });
      writeAtomically(options.outFile, text);
      listed = new Set(web.map((p) => p.name));
      this.addWatchFile(options.packageList);
    },
    generateBundle(_output, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== "chunk") continue;
        for (const id of Object.keys(chunk.modules)) {
          const name = packageOfModule(id);
          if (name !== null && !listed.has(name)) {
            this.error(`${name} is in the bundle but not in the licence notices`);
          }
        }
      }
    },
  };
}
