// Which children of a folder the file list shows, and in what order.
import type { SortKey } from "./columns";

export interface ListNode {
  name: string;
  path: string;
  size: number;
  files: number;
  modified?: number;
  children?: readonly ListNode[];
  category?: string;
}

export interface ListFilters {
  minSize: number;
  minAgeDays: number;
  type: string;
}

export interface ListSort {
  key: SortKey;
  dir: "asc" | "desc";
}

const SECONDS_PER_DAY = 86_400;
const collator = new Intl.Collator();

/** Days since `modified`, unrounded; null when the time is unknown (absent or 0). */
function daysSince(modified: number | undefined, nowSeconds: number): number | null {
  if (modified === undefined || modified === 0) return null;
  // The difference first, so a file exactly N days old is N days old, not a rounding error short.
  return (nowSeconds - modified) / SECONDS_PER_DAY;
}

export function visibleRows<N extends ListNode>(
  node: { children?: readonly N[] },
  removed: ReadonlySet<string>,
  filters: ListFilters,
  sort: ListSort,
  nowSeconds: number = Date.now() / 1000,
): N[] {
  let rows = (node.children ?? []).filter((c) => c.path === "" || !removed.has(c.path));
  if (filters.minSize > 0) rows = rows.filter((c) => c.size >= filters.minSize);
  if (filters.minAgeDays > 0) {
    rows = rows.filter((c) => {
      const days = daysSince(c.modified, nowSeconds);
      return days !== null && days >= filters.minAgeDays;
    });
  }
  if (filters.type !== "all") {
    rows = rows.filter((c) => c.children === undefined && (c.category ?? "other") === filters.type);
  }
  const dir = sort.dir === "asc" ? 1 : -1;
  const cmp = comparator(sort.key);
  // Array.prototype.sort is stable: equal rows keep the scan's order.
  return [...rows].sort((a, b) => dir * cmp(a, b));
}

function comparator(key: SortKey): (a: ListNode, b: ListNode) => number {
  switch (key) {
    case "name":
      return (a, b) => collator.compare(a.name, b.name);
    case "files":
      return (a, b) => a.files - b.files;
    case "modified":
      return (a, b) => (a.modified ?? 0) - (b.modified ?? 0);
    default:
      return (a, b) => a.size - b.size;
  }
}

/** Share of the parent folder in percent; 0 when the parent is empty. */
export function shareOf(size: number, parentSize: number): number {
  return parentSize === 0 ? 0 : (size / parentSize) * 100;
}

/** The explorer's sort step: the same key flips direction, a new key starts ascending for names only. */
export function nextSort(current: ListSort, key: SortKey): ListSort {
  if (current.key === key) return { key, dir: current.dir === "asc" ? "desc" : "asc" };
  return { key, dir: key === "name" ? "asc" : "desc" };
}
