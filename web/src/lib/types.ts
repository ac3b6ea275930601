// Records that cross the command bridge, as the back end writes them.

export type CategoryKey =
  | "video"
  | "image"
  | "audio"
  | "pdf"
  | "document"
  | "archive"
  | "code"
  | "app"
  | "other";

export type AgeKey = "month" | "halfYear" | "year" | "twoYears" | "older";

export type QuickWinKey =
  | "tempCache"
  | "downloads"
  | "oldLarge"
  | "largeMedia"
  | "windowsLeftovers"
  | "devCaches"
  | "deviceBackups";

/**
 * One folder or file of the scanned tree. Path-less nodes (a folder's grouping node and the node
 * for what lies beyond the path limit; see lib/pathless.ts) have an empty path.
 */
export interface ScanNode {
  name: string;
  path: string;
  size: number;
  files: number;
  modified?: number;
  children?: ScanNode[];
  category?: CategoryKey;
}

export interface CatAgg {
  size: number;
  count: number;
}

export interface BiggestFile {
  name: string;
  path: string;
  size: number;
  category: CategoryKey;
}

export interface FolderInfo {
  name: string;
  path: string;
  size: number;
  files: number;
}

export interface ExtEntry {
  ext: string;
  size: number;
  count: number;
}

export interface AgeBucket {
  key: AgeKey;
  size: number;
  count: number;
}

export interface QuickWinFile {
  name: string;
  path: string;
  size: number;
  modified: number | null;
}

export interface QuickWin {
  key: QuickWinKey;
  size: number;
  count: number;
  files: QuickWinFile[];
}

/** The files that joined exactly these buckets; each file lies in one combination only. */
export interface QuickWinCombo {
  keys: QuickWinKey[];
  size: number;
  count: number;
}

export interface ScanResult {
  root: ScanNode;
  totalSize: number;
  totalFiles: number;
  byCategory: Partial<Record<CategoryKey, CatAgg>>;
  biggest: BiggestFile[];
  biggestFolders: FolderInfo[];
  byExtension: ExtEntry[];
  byAge: AgeBucket[];
  quickWins: QuickWin[];
  /** Absent from results written before it existed. */
  quickWinCombos?: QuickWinCombo[];
}

/** Payload of "scan-progress"; `path` is empty in the final event. */
export interface Progress {
  files: number;
  bytes: number;
  path: string;
}

export interface DupFile {
  name: string;
  path: string;
}

export interface DupGroup {
  hash: string;
  size: number;
  wasted: number;
  files: DupFile[];
}

/** Payload of "dupe-progress": files hashed, files to hash. */
export type DupeProgress = [done: number, total: number];

export interface DiskUsage {
  total: number;
  free: number;
}

export interface FileAccess {
  gated: boolean;
  fullDisk: boolean;
}

export interface DeleteResult {
  deleted: number;
  failed: string[];
}

export interface ClearResult {
  removed: number;
  bytes: number;
  failed: number;
}

export type ArchiveError =
  | "io"
  | "network"
  | "server"
  | "unauthorized"
  | "verify_email"
  | "quota_exceeded"
  | "too_large";

export interface ArchiveResult {
  ok: boolean;
  error: ArchiveError | null;
  bytes: number;
}
