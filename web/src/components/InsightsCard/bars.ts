// Bar figures of the insights card: share texts and the rows of each tab.
import type { ScanResult } from "../../lib/types";

export type InsightsTab = "type" | "age" | "ext" | "folders" | "files";

export const InsightsTabs: readonly { key: InsightsTab; label: string }[] = [
  { key: "type", label: "By type" },
  { key: "age", label: "By age" },
  { key: "ext", label: "By file type" },
  { key: "folders", label: "Biggest folders" },
  { key: "files", label: "Biggest files" },
];

export function barShare(size: number, total: number): number {
  return total === 0 ? 0 : (size / total) * 100;
}

/** "<1" for a share above 0 and below 1, else the whole percent. */
export function shareText(share: number): string {
  return share > 0 && share < 1 ? "<1" : String(Math.round(share));
}

/** Fill width: even the smallest entry shows a sliver. */
export function barFill(share: number): number {
  return Math.max(2, share);
}

/** The categories with bytes, biggest first. */
export function categoryBars(result: Pick<ScanResult, "byCategory">): { key: string; size: number; count: number }[] {
  return Object.entries(result.byCategory)
    .flatMap(([key, agg]) => (agg && agg.size > 0 ? [{ key, size: agg.size, count: agg.count }] : []))
    .sort((a, b) => b.size - a.size);
}

/** The first 30 entries whose path was not removed since the scan. */
export function shownEntries<T extends { path: string }>(list: readonly T[], removed: ReadonlySet<string>): T[] {
  return list.filter((e) => !removed.has(e.path)).slice(0, 30);
}
