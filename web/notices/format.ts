// The text of the third-party notices, from what the collector found: pure, so its layout is tested
// on small inputs.

/** An npm package of the page's bundle with its licence file. */
export interface WebPackage {
  name: string;
  version: string;
  licenseText: string;
}

/** A Debian package the back end ships, with its copyright file. */
export interface SystemPackage {
  name: string;
  version: string;
  copyright: string;
}

/** A licence text from the system's common-licences folder, which copyright files refer to by name. */
export interface CommonLicense {
  name: string;
  text: string;
}

export interface NoticesInput {
  product: string;
  maker: string;
  /** YYYY-MM-DD */
  date: string;
  web: WebPackage[];
  system: SystemPackage[];
  commonLicenses: CommonLicense[];
}

export const commonLicensesDir = "/usr/share/common-licenses";

const titleRule = "=".repeat(80);
const webRule = "-".repeat(11);
const systemRule = "-".repeat(80);

function normalized(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(/\s+$/, "");
}

function unique<T>(items: T[]): T[] {
  return [...new Set(items)];
}

/** Groups items by a key, groups in order of first appearance. */
function groupBy<T>(items: T[], key: (item: T) => string): T[][] {
  const groups = new Map<string, T[]>();
  for (const item of items) {
    const k = key(item);
    const group = groups.get(k);
    if (group) group.push(item);
    else groups.set(k, [item]);
  }
  return [...groups.values()];
}

/** The names of the common licences a copyright file refers to ("/usr/share/common-licenses/GPL-2."). */
export function commonLicenseRefs(copyright: string): string[] {
  const names = [...copyright.matchAll(/\/usr\/share\/common-licenses\/([A-Za-z0-9][A-Za-z0-9.+_-]*)/g)].map((m) =>
    (m[1] ?? "").replace(/\.+$/, ""),
  );
  return unique(names.filter((name) => name !== ""));
}

function isMachineReadable(copyright: string): boolean {
  return /^Format:\s*\S*copyright-format/m.test(copyright.split("\n", 1)[0] ?? "");
}

/**
 * The licences a copyright file names: its "License:" fields when it is machine-readable, else the
 * common licences it refers to that exist here.
 */
export function licenseNames(copyright: string, known: ReadonlySet<string>): string[] {
  if (isMachineReadable(copyright)) {
    return unique([...copyright.matchAll(/^License:[ \t]*(\S[^\n]*)$/gm)].map((m) => (m[1] ?? "").trim()));
  }
  return commonLicenseRefs(copyright).filter((name) => known.has(name));
}

function titled(title: string): string {
  return `${titleRule}\n${title}\n${titleRule}\n`;
}

function webSection(packages: WebPackage[]): string {
  const sorted = [...packages].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const groups = groupBy(sorted, (p) => normalized(p.licenseText));
  const blocks = groups.map((group) => {
    const names = group.map((p) => `${p.name} ${p.version}`).join("\n");
    return `${names}\n\n${normalized(group[0]!.licenseText)}\n`;
  });
  return titled("Web interface: the npm packages of the page's script bundle") + "\n" + blocks.join(`\n${webRule}\n\n`);
}

function sentence(names: string[]): string {
  return names.length === 0
    ? "The licences are given in the copyright text below."
    : `Provided under these licences: ${names.join("; ")}.`;
}

function systemSection(packages: SystemPackage[], common: CommonLicense[]): string {
  const known = new Set(common.map((c) => c.name));
  const groups = groupBy(packages, (p) => normalized(p.copyright));
  const blocks = groups.map((group) => {
    const copyright = normalized(group[0]!.copyright);
    const names = group.map((p) => `${p.name} ${p.version}`).join("\n");
    return `${systemRule}\n${sentence(licenseNames(copyright, known))}\n\n${names}\n\n${copyright}\n`;
  });
  const referred = new Set(packages.flatMap((p) => commonLicenseRefs(p.copyright)));
  const texts = groupBy(
    common.filter((c) => referred.has(c.name)),
    (c) => normalized(c.text),
  );
  if (texts.length > 0) {
    const listed = texts.map((same) => same.map((c) => c.name).join(", "));
    const bodies = texts.map((same, i) => `${listed[i]}\n\n${normalized(same[0]!.text)}\n`);
    blocks.push(
      `${systemRule}\nThe full texts of the licences that the copyright texts above refer to in ${commonLicensesDir}: ` +
        `${listed.join("; ")}.\n\n${bodies.join("\n")}`,
    );
  }
  return titled("Native back end: the Debian packages it links and the libraries built into it") + "\n" + blocks.join("\n");
}

/**
 * The text users read in the licences dialog. It is written afresh by every build (plugin.ts), so it
 * carries the date it was made and nothing addressed to the people who release the program.
 */
export function formatNotices(input: NoticesInput): string {
  const head =
    `${input.product} - Third-Party Software Notices\n\n` +
    "This product includes software from the projects listed below. Each component is\n" +
    "provided under its own licence, whose full text follows. " +
    `${input.maker} gratefully\nacknowledges these projects and their authors.\n\n` +
    `Generated on ${input.date}.\n`;
  return `${head}\n${webSection(input.web)}\n${systemSection(input.system, input.commonLicenses)}`;
}
