// Archiving to the cloud drive: what may be archived, the drive folder archived files go to, one
// file from the explorer with its toasts, and the archive page's batch with its stop rules.
import { archiveToDrive } from "../../lib/commands";
import { tokenStore } from "../../lib/tokenStore";
import type { ArchiveResult, BiggestFile, ScanNode, ScanResult } from "../../lib/types";
import { createDriveFolder, listDriveFolders, type ApiUser } from "../../lib/webApi";

export type ArchiveStatus = "busy" | "done" | "failed";

/** Largest file offered for archiving: 5 GiB. */
export const archiveSizeLimit = 5_368_709_120;

/** The drive folder archived files go to. */
export const archiveFolderName = "Virorov Uvoride Archive";

const maxCandidates = 40;

/** Windows system files that a scan of a Windows volume may list. */
export function isSystemPath(path: string): boolean {
  const lower = path.toLowerCase();
  return lower.includes("\\windows\\") || /(pagefile|hiberfil|swapfile)\.sys$/.test(lower);
}

/** The scan's biggest files, largest first, without system files, at most 40. */
export function archiveCandidates(result: ScanResult): BiggestFile[] {
  return result.biggest.filter((f) => !isSystemPath(f.path)).slice(0, maxCandidates);
}

/** What archiving needs from outside: the token, the folder lookup and the upload. */
export interface ArchiveDeps {
  currentToken: () => string | null;
  findArchiveFolder: () => Promise<string | null>;
  archiveToDrive: (token: string, path: string, name: string, folderId: string | null) => Promise<ArchiveResult>;
}

export interface FolderLookupDeps {
  currentToken: () => string | null;
  listDriveFolders: () => Promise<{ folders?: unknown }>;
  createDriveFolder: (name: string) => Promise<{ id?: unknown }>;
}

/**
 * Finds or creates the archive folder and remembers its id with the token it was found with, so
 * an id is never used for another account. Resolves to null on any failure; the next call looks
 * again.
 */
export function createArchiveFolderLookup(deps: FolderLookupDeps): () => Promise<string | null> {
  let cached: { id: string; token: string } | null = null;
  return async () => {
    const token = deps.currentToken();
    if (cached !== null && cached.token === token) return cached.id;
    cached = null;
    try {
      const { folders } = await deps.listDriveFolders();
      if (!Array.isArray(folders)) return null;
      const found = folders.find((f) => f?.name === archiveFolderName) as { id?: unknown } | undefined;
      const id = found !== undefined ? found.id : (await deps.createDriveFolder(archiveFolderName)).id;
      if (typeof id !== "string") return null;
      if (token !== null) cached = { id, token };
      return id;
    } catch {
      return null;
    }
  };
}

export const findArchiveFolder = createArchiveFolderLookup({
  currentToken: tokenStore.currentToken,
  listDriveFolders,
  createDriveFolder,
});

const defaultDeps: ArchiveDeps = { currentToken: tokenStore.currentToken, findArchiveFolder, archiveToDrive };

/**
 * The upload's answer. The back end rejects only calls it cannot read (or a reply the bridge cannot
 * read); such a file counts as a server failure instead of leaving it "busy" for good.
 */
async function upload(
  deps: ArchiveDeps,
  token: string,
  file: { path: string; name: string },
  folderId: string | null,
): Promise<ArchiveResult> {
  try {
    const result = await deps.archiveToDrive(token, file.path, file.name, folderId);
    if (result !== null && typeof result === "object" && typeof result.ok === "boolean") return result;
  } catch {
    // Counted as a server failure below.
  }
  return { ok: false, error: "server", bytes: 0 };
}

/** What the root view lends the single-file archive. */
export interface ArchiveHost {
  user: ApiUser | null;
  setToast: (text: string) => void;
  setStatus: (path: string, status: ArchiveStatus) => void;
  openSignIn: () => void;
}

/** The toast of a failed single-file archive. */
export function singleFailureToast(error: ArchiveResult["error"], name: string): string {
  switch (error) {
    case "quota_exceeded":
      return "Out of Drive space. Upgrade your plan to archive more.";
    case "verify_email":
      return "Verify your email before archiving to Drive.";
    case "unauthorized":
      return "Your session expired. Sign in again to archive.";
    case "network":
      return `Couldn't reach Drive to archive ${name}. Check your connection and try again.`;
    default:
      return `Could not archive ${name}. Please try again.`;
  }
}

/** The explorer's archive action for one node; every outcome is told in the toast. */
export async function archiveSingleFile(
  node: ScanNode,
  host: ArchiveHost,
  deps: ArchiveDeps = defaultDeps,
): Promise<void> {
  if (node.path === "") return;
  if (node.children !== undefined) {
    host.setToast("Folder archiving is coming soon. Archive individual files for now.");
    return;
  }
  if (host.user === null) {
    host.setToast("Sign in to archive files to your Drive.");
    host.openSignIn();
    return;
  }
  if (!host.user.emailVerified) {
    host.setToast("Verify your email before archiving to Drive.");
    return;
  }
  if (node.size > archiveSizeLimit) {
    host.setToast(`${node.name} is over the 5 GB limit. Big-file archiving is coming soon.`);
    return;
  }
  const token = deps.currentToken();
  if (token === null) {
    host.openSignIn();
    return;
  }
  host.setToast(`Archiving ${node.name} to Drive…`);
  host.setStatus(node.path, "busy");
  const folderId = await deps.findArchiveFolder();
  const result = await upload(deps, token, node, folderId);
  if (result.ok) {
    host.setStatus(node.path, "done");
    host.setToast(`Backed up ${node.name} to Drive. You can now delete the local copy to free space.`);
    return;
  }
  host.setStatus(node.path, "failed");
  host.setToast(singleFailureToast(result.error, node.name));
  if (result.error === "unauthorized") host.openSignIn();
}

export type PageStatus = "uploading" | "done" | "error";

export interface ArchivedEntry {
  path: string;
  size: number;
}

export interface BatchOutcome {
  /** The files copied, in the order they finished. */
  archived: ArchivedEntry[];
  /** The message of the failure that stopped the batch, if one did. */
  stop: string | null;
}

/** Failures that stop a batch, with their banner texts; every other failure goes on. */
const batchStops: Partial<Record<NonNullable<ArchiveResult["error"]>, string>> = {
  quota_exceeded: "You’re out of Drive space. Upgrade your plan to archive more.",
  verify_email: "Please verify your email before archiving.",
  unauthorized: "Your session expired. Please sign in again.",
};

/** Copies the files strictly one after another, reporting each file's status as it changes. */
export async function runArchiveBatch(
  files: BiggestFile[],
  token: string,
  onStatus: (path: string, status: PageStatus) => void,
  deps: ArchiveDeps = defaultDeps,
): Promise<BatchOutcome> {
  const folderId = await deps.findArchiveFolder();
  const archived: ArchivedEntry[] = [];
  for (const file of files) {
    onStatus(file.path, "uploading");
    const result = await upload(deps, token, file, folderId);
    if (result.ok) {
      onStatus(file.path, "done");
      archived.push({ path: file.path, size: file.size });
      continue;
    }
    onStatus(file.path, "error");
    const stop = result.error !== null ? batchStops[result.error] : undefined;
    if (stop !== undefined) return { archived, stop };
  }
  return { archived, stop: null };
}

/** The banner after a batch: its stop message, else the success line, else nothing. */
export function batchBanner(outcome: BatchOutcome): string | null {
  if (outcome.stop !== null) return outcome.stop;
  const n = outcome.archived.length;
  if (n === 0) return null;
  return `Backed up ${n} file${n === 1 ? "" : "s"} to Drive. They’re safe in your Drive now.`;
}
