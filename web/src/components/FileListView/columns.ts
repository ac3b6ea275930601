// The file list's column table and the persisted widths and order of its columns.

export type ColumnKey = "name" | "size" | "pct" | "files" | "mod";
export type SortKey = "name" | "size" | "files" | "modified";

export interface FileListColumn {
  key: ColumnKey;
  title: string;
  sortKey: SortKey | null;
  align: "start" | "end";
  minWidth: number;
  defaultWidth: number;
}

export const FileListColumns: readonly FileListColumn[] = [
  { key: "name", title: "Name", sortKey: "name", align: "start", minWidth: 140, defaultWidth: 360 },
  { key: "size", title: "Size", sortKey: "size", align: "end", minWidth: 70, defaultWidth: 96 },
  { key: "pct", title: "% of folder", sortKey: null, align: "end", minWidth: 96, defaultWidth: 140 },
  { key: "files", title: "Files", sortKey: "files", align: "end", minWidth: 64, defaultWidth: 88 },
  { key: "mod", title: "Modified", sortKey: "modified", align: "end", minWidth: 84, defaultWidth: 104 },
];

export const WIDTHS_KEY = "sm.fl.widths";
export const ORDER_KEY = "sm.fl.order";

export type ColumnWidths = Record<ColumnKey, number>;

const COLUMN_BY_KEY = new Map(FileListColumns.map((c) => [c.key, c] as const));
export const DEFAULT_ORDER: readonly ColumnKey[] = FileListColumns.map((c) => c.key);

export function columnByKey(key: ColumnKey): FileListColumn {
  return COLUMN_BY_KEY.get(key) as FileListColumn;
}

export function defaultWidths(): ColumnWidths {
  const w = {} as ColumnWidths;
  for (const c of FileListColumns) w[c.key] = c.defaultWidth;
  return w;
}

function readItem(storage: Storage | undefined, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

function writeItem(storage: Storage | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Storage full or switched off: the list keeps working with what it has in memory.
  }
}

function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export function loadColumnWidths(storage: Storage | undefined = pageStorage()): ColumnWidths {
  const widths = defaultWidths();
  const text = readItem(storage, WIDTHS_KEY);
  if (!text) return widths;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return widths;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return widths;
  const obj = parsed as Record<string, unknown>;
  for (const c of FileListColumns) {
    if (!Object.prototype.hasOwnProperty.call(obj, c.key)) continue;
    const v = obj[c.key];
    if (typeof v === "number" && Number.isFinite(v)) widths[c.key] = Math.max(c.minWidth, v);
  }
  return widths;
}

export function loadColumnOrder(storage: Storage | undefined = pageStorage()): ColumnKey[] {
  const text = readItem(storage, ORDER_KEY);
  if (text) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (
        Array.isArray(parsed) &&
        parsed.length === DEFAULT_ORDER.length &&
        DEFAULT_ORDER.every((k) => parsed.includes(k))
      ) {
        return parsed as ColumnKey[];
      }
    } catch {
      // fall through to the default order
    }
  }
  return [...DEFAULT_ORDER];
}

export function saveColumnWidths(widths: ColumnWidths, storage: Storage | undefined = pageStorage()): void {
  // Written in column-table order, whatever order the object was built in.
  const ordered: Record<string, number> = {};
  for (const c of FileListColumns) ordered[c.key] = widths[c.key];
  writeItem(storage, WIDTHS_KEY, JSON.stringify(ordered));
}

export function saveColumnOrder(order: readonly ColumnKey[], storage: Storage | undefined = pageStorage()): void {
  writeItem(storage, ORDER_KEY, JSON.stringify(order));
}

/** Moves `dragged` to the index the target held before the move; dropping on itself changes nothing. */
export function reorderColumns(order: readonly ColumnKey[], dragged: ColumnKey, target: ColumnKey): ColumnKey[] {
  if (dragged === target) return [...order];
  const targetIndex = order.indexOf(target);
  if (targetIndex < 0 || !order.includes(dragged)) return [...order];
  const next = order.filter((k) => k !== dragged);
  next.splice(targetIndex, 0, dragged);
  return next;
}

/** Width of a column while a resize drag runs. */
export function resizedWidth(key: ColumnKey, startWidth: number, startX: number, x: number): number {
  return Math.max(columnByKey(key).minWidth, startWidth + (x - startX));
}
