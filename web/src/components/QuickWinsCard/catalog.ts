// The words for quick-win buckets: title, detail and effort class, and the summaries built from them.
import { platformWords, type PlatformWords } from "../../lib/platform";

export type Effort = "safe" | "archive" | "check";

export interface CatalogEntry {
  title: string;
  detail: string;
  effort: Effort;
}

/** The details that name what a bucket holds on one system come from that system's words. */
export function buildQuickWinCatalog(
  words: Pick<PlatformWords, "tempCacheDetail" | "devCachesDetail">,
): Readonly<Record<string, CatalogEntry>> {
  return {
    tempCache: {
      title: "Temporary and cache files",
      detail: words.tempCacheDetail,
      effort: "safe",
    },
    windowsLeftovers: {
      title: "Previous Windows installation",
      detail: "Left by an upgrade. You cannot roll that upgrade back afterwards",
      effort: "check",
    },
    devCaches: {
      title: "Build and package caches",
      detail: words.devCachesDetail,
      effort: "safe",
    },
    deviceBackups: {
      title: "iPhone and iPad backups",
      detail:
        "Local backups of your devices. Deleting one means that device can only be restored from iCloud, if it is backed up there",
      effort: "check",
    },
    downloads: {
      title: "Old downloads",
      detail: "Installers and archives you kept but have not opened since",
      effort: "check",
    },
    oldLarge: {
      title: "Large files, untouched for a year",
      detail: "Over 500 MB and not opened in a year. Move them and keep them",
      effort: "archive",
    },
    largeMedia: {
      title: "Large videos",
      detail: "Video over 50 MB. Archive to Drive, or delete what you are done with",
      effort: "archive",
    },
  };
}

export const QuickWinCatalog = buildQuickWinCatalog(platformWords(__PLATFORM__));

export function catalogEntry(
  key: string,
  catalog: Readonly<Record<string, CatalogEntry>> = QuickWinCatalog,
): CatalogEntry {
  const entry = Object.prototype.hasOwnProperty.call(catalog, key) ? catalog[key] : undefined;
  if (entry) return entry;
  return { title: key, detail: "Review these before removing them", effort: "check" };
}

export interface EffortGroup {
  effort: Effort;
  title: string;
  note: string;
}

export const EffortGroups: readonly EffortGroup[] = [
  {
    effort: "safe",
    title: "Safe to remove",
    note: "These rebuild themselves, or are copies of something you keep.",
  },
  {
    effort: "archive",
    title: "Keep, but move",
    note: "Files worth having, just not on this disk. Archive to Drive keeps them reachable.",
  },
  {
    effort: "check",
    title: "Worth a look first",
    note: "Removing these loses something you cannot easily get back. Read each one before you decide.",
  },
];

export const EffortTags: Readonly<Record<Effort, string>> = {
  safe: "Safe",
  archive: "Archive",
  check: "Check",
};

export interface QuickWinLike {
  key: string;
  size: number;
  count: number;
}

export interface FindingSummary {
  key: string;
  title: string;
  detail: string;
  size: number;
  count: number;
  effort: Effort;
}

/** One summary per non-empty bucket, biggest first (a stable sort keeps equal sizes in order). */
export function summarizeQuickWins(quickWins: readonly QuickWinLike[]): FindingSummary[] {
  return quickWins
    .filter((q) => q.size > 0)
    .map((q) => {
      const e = catalogEntry(q.key);
      return { key: q.key, title: e.title, detail: e.detail, size: q.size, count: q.count, effort: e.effort };
    })
    .sort((a, b) => b.size - a.size);
}

/**
 * How the buckets of a scan overlap: a file joins every bucket whose rule it meets, so bucket sizes
 * cannot simply be added up.
 */
export interface BucketOverlap {
  quickWinCombos?: readonly { keys: readonly string[]; size: number }[];
  totalSize: number;
}

/**
 * The bytes of the files in any of these findings' buckets, each file counted once. A result without
 * the combinations (an older one) can only give the overlapping sum, so that is capped at the scanned size.
 */
export function sumSizes(findings: readonly { key: string; size: number }[], overlap: BucketOverlap): number {
  const combos = overlap.quickWinCombos;
  if (combos === undefined) {
    let sum = 0;
    for (const f of findings) sum += f.size;
    return Math.min(sum, overlap.totalSize);
  }
  const keys = new Set(findings.map((f) => f.key));
  let union = 0;
  for (const c of combos) if (c.keys.some((k) => keys.has(k))) union += c.size;
  return union;
}

export function safeSize(
  findings: readonly { key: string; size: number; effort: Effort }[],
  overlap: BucketOverlap,
): number {
  return sumSizes(
    findings.filter((f) => f.effort === "safe"),
    overlap,
  );
}

/** The card's groups in display order, each with its findings biggest first; empty groups left out. */
export function groupQuickWins<Q extends QuickWinLike>(
  quickWins: readonly Q[],
  overlap: BucketOverlap,
): { group: EffortGroup; items: Q[]; total: number }[] {
  const out: { group: EffortGroup; items: Q[]; total: number }[] = [];
  for (const group of EffortGroups) {
    const items = quickWins
      .filter((q) => q.size > 0 && catalogEntry(q.key).effort === group.effort)
      .sort((a, b) => b.size - a.size);
    if (items.length > 0) out.push({ group, items, total: sumSizes(items, overlap) });
  }
  return out;
}
