// Volume entries of the overview: usage share, state, order and the active volume.

export interface DiskUsageLike {
  total: number;
  free: number;
}

export type DriveState = "ok" | "warn" | "crit";

export interface DriveEntry {
  path: string;
  label: string;
  usage: DiskUsageLike | null;
  /** Share in use, 0..100, or -1 when not measured. */
  pct: number;
  state: DriveState;
}

export function driveState(pct: number): DriveState {
  if (pct === -1) return "ok";
  if (pct >= 90) return "crit";
  if (pct >= 75) return "warn";
  return "ok";
}

export function driveEntry(path: string, usage: DiskUsageLike | null | undefined): DriveEntry {
  const u = usage ?? null;
  const pct = u !== null && u.total > 0 ? ((u.total - u.free) / u.total) * 100 : -1;
  return {
    path,
    label: path.endsWith("\\") ? path.slice(0, -1) : path,
    usage: u,
    pct,
    state: driveState(pct),
  };
}

/** Entries sorted fullest first; a stable sort keeps unmeasured and equal volumes in list order. */
export function driveEntries(
  drives: readonly string[],
  usage: ReadonlyMap<string, DiskUsageLike | null> | Readonly<Record<string, DiskUsageLike | null>>,
): DriveEntry[] {
  const get = (p: string): DiskUsageLike | null | undefined =>
    usage instanceof Map ? usage.get(p) : Object.prototype.hasOwnProperty.call(usage, p)
      ? (usage as Readonly<Record<string, DiskUsageLike | null>>)[p]
      : undefined;
  return drives.map((p) => driveEntry(p, get(p))).sort((a, b) => b.pct - a.pct);
}

/** The volume matching the scanned root's name, else the fullest one; null without volumes. */
export function activeDrive(entries: readonly DriveEntry[], rootName: string | null): DriveEntry | null {
  if (entries.length === 0) return null;
  if (rootName !== null) {
    const match = entries.find((e) => e.label === rootName);
    if (match) return match;
  }
  return entries[0] ?? null;
}

/** "NN%" of a measured volume, "removable" otherwise. */
export function pctText(entry: DriveEntry): string {
  return entry.pct === -1 ? "removable" : `${Math.round(entry.pct)}%`;
}
