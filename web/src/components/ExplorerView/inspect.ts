// Figures of the explorer's inspector: share of the scan and the largest children.
import type { ScanNode } from "../../lib/types";

export function scanShare(size: number, totalSize: number): number {
  return totalSize === 0 ? 0 : (size / totalSize) * 100;
}

/** Two decimals below 1 %, whole percent otherwise. */
export function scanShareText(share: number): string {
  return share < 1 ? share.toFixed(2) : String(Math.round(share));
}

/** The four largest children with a path (path-less nodes are left out), scan order among equals. */
export function largestInside(node: ScanNode): ScanNode[] {
  return (node.children ?? [])
    .filter((c) => c.path !== "")
    .sort((a, b) => b.size - a.size)
    .slice(0, 4);
}

/** Category choices of the type filter: categories with bytes, biggest first. */
export function categoryChoices(byCategory: Partial<Record<string, { size: number }>>): string[] {
  return Object.entries(byCategory)
    .flatMap(([key, agg]) => (agg && agg.size > 0 ? [{ key, size: agg.size }] : []))
    .sort((a, b) => b.size - a.size)
    .map((c) => c.key);
}

export const sizeChoices: readonly { label: string; value: number }[] = [
  { label: "Any size", value: 0 },
  { label: "≥ 10 MB", value: 10_485_760 },
  { label: "≥ 100 MB", value: 104_857_600 },
  { label: "≥ 1 GB", value: 1_073_741_824 },
];

export const ageChoices: readonly { label: string; value: number }[] = [
  { label: "Any age", value: 0 },
  { label: "Older than 1 month", value: 30 },
  { label: "Older than 6 months", value: 180 },
  { label: "Older than 1 year", value: 365 },
];
