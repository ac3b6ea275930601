// The page's two helpers around the shell's self-updater: one check, and one
// download-and-install followed by a restart.
import { openChannel } from "./channel";
import { invoke } from "./commandMap";

/** The self-updater's answer to a check when a newer version is offered. */
export interface UpdateRecord {
  available: boolean;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: unknown;
  /** Names this update in the later download call. */
  rid: number;
}

function isUpdateRecord(value: unknown): value is UpdateRecord {
  if (value === null || typeof value !== "object") return false;
  const r = value as Record<string, unknown>;
  return (
    typeof r.available === "boolean" &&
    typeof r.currentVersion === "string" &&
    typeof r.version === "string" &&
    typeof r.rid === "number"
  );
}

/** Never rejects: no update, an update not marked available and every failure resolve with null. */
export async function checkForUpdate(): Promise<UpdateRecord | null> {
  try {
    const answer = await invoke("plugin:updater|check");
    return isUpdateRecord(answer) && answer.available ? answer : null;
  } catch {
    return null;
  }
}

/**
 * Reads the download's messages ("Started", "Progress", "Finished") and reports the share
 * received, 0 to 1. Without an announced size nothing is reported until "Finished".
 */
export function downloadProgress(onProgress?: (progress: number) => void): (message: unknown) => void {
  let total = 0;
  let received = 0;
  return (message) => {
    if (message === null || typeof message !== "object") return;
    const { event, data } = message as { event?: unknown; data?: Record<string, unknown> };
    if (event === "Started") {
      const length = data?.contentLength;
      total = typeof length === "number" && length > 0 ? length : 0;
    } else if (event === "Progress") {
      const chunk = data?.chunkLength;
      if (typeof chunk === "number") received += chunk;
      if (onProgress && total > 0) onProgress(Math.min(1, received / total));
    } else if (event === "Finished") {
      onProgress?.(1);
    }
  };
}

/** Downloads, installs and restarts; `onProgress` gets 0 to 1. Rejects on any failure. */
export async function installUpdate(update: UpdateRecord, onProgress?: (progress: number) => void): Promise<void> {
  const channel = openChannel(downloadProgress(onProgress));
  try {
    await invoke("plugin:updater|download_and_install", { rid: update.rid, onEvent: channel.id });
  } finally {
    channel.close();
  }
  // Ends this process and starts the installed version.
  await invoke("plugin:process|restart");
}
