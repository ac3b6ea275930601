// The command wrappers: views call these, never a command name directly.
import { invoke, type CommandName, type ArgsOf, type ResultOf, type EventMap, type EventName } from "./commandMap";
import { subscribe } from "./events";
import type {
  ArchiveResult,
  ClearResult,
  DeleteResult,
  DiskUsage,
  DupGroup,
  FileAccess,
  Progress,
  ScanResult,
} from "./types";

export const folderPickerTitle = "Choose a folder or drive to scan";

/**
 * Subscribes to the progress event, sends the command, and releases the subscription
 * whatever the outcome before handing the result or rejection on unchanged.
 * A failed subscription fails the call before the command is sent.
 */
export async function callWithProgress<E extends EventName, K extends CommandName>(
  event: E,
  onEvent: (payload: EventMap[E]) => void,
  cmd: K,
  args: ArgsOf<K>,
): Promise<ResultOf<K>> {
  const release = await subscribe(event, onEvent);
  try {
    // A generic K cannot pick invoke's optional-arguments overload; the types still line up.
    return await (invoke as (c: K, a: ArgsOf<K>) => Promise<ResultOf<K>>)(cmd, args);
  } finally {
    release();
  }
}

/** The shell's folder dialog; null when the user cancels or the reply is not one path. */
export async function pickFolder(): Promise<string | null> {
  const reply = await invoke("plugin:dialog|open", {
    options: { directory: true, multiple: false, title: folderPickerTitle },
  });
  return typeof reply === "string" ? reply : null;
}

/** Rejects with the back end's text; "cancelled" after `cancelScan`. */
export function scanWithProgress(path: string, onProgress: (progress: Progress) => void): Promise<ScanResult> {
  return callWithProgress("scan-progress", onProgress, "scan", { path });
}

export async function cancelScan(): Promise<void> {
  await invoke("cancel_scan");
}

export async function reveal(path: string): Promise<void> {
  await invoke("reveal", { path });
}

export function findDuplicatesWithProgress(
  path: string,
  minSize: number,
  onProgress: (done: number, total: number) => void,
): Promise<DupGroup[]> {
  return callWithProgress(
    "dupe-progress",
    (payload) => onProgress(payload[0], payload[1]),
    "find_duplicates",
    { path, minSize },
  );
}

export function deleteToTrash(paths: string[]): Promise<DeleteResult> {
  return invoke("delete_to_trash", { paths });
}

export function clearBucket(key: string): Promise<ClearResult> {
  return invoke("clear_bucket", { key });
}

export function deletePermanent(paths: string[]): Promise<DeleteResult> {
  return invoke("delete_permanent", { paths });
}

/** Rejects on failure; callers turn that into null. */
export function diskUsage(path: string): Promise<DiskUsage | null> {
  return invoke("disk_usage", { path });
}

export function listDrives(): Promise<string[]> {
  return invoke("list_drives");
}

/** Never rejects: a failed check counts as unrestricted access. */
export async function fileAccess(): Promise<FileAccess> {
  try {
    return await invoke("file_access");
  } catch {
    return { gated: false, fullDisk: true };
  }
}

/** Never rejects: the failure is dropped. */
export async function openFileAccessSettings(): Promise<void> {
  try {
    await invoke("open_file_access_settings");
  } catch {
    // Nothing to show: the page offers no other way to the settings.
  }
}

/** Opens a web page in the user's browser; callers do not report a failure. */
export async function openUrl(url: string): Promise<void> {
  await invoke("open_url", { url });
}

/** Starts a loopback listener for browser sign-in; resolves to its port. */
export function startAuthLoopback(): Promise<number> {
  return invoke("start_auth_loopback");
}

/** Subscribes to the browser sign-in callback; resolves to the function that ends the subscription. */
export function onBrowserAuthCallback(handler: (url: string) => void): Promise<() => void> {
  return subscribe("browser-auth-callback", handler);
}

/** Uploads one file to the drive; every transfer failure is inside the result. */
export function archiveToDrive(token: string, path: string, name: string, folderId: string | null): Promise<ArchiveResult> {
  return invoke("archive_to_drive", { token, path, name, folderId });
}
