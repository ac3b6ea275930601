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

/** The shell's rejection in a build without an update feed or key: nothing can be checked there. */
export const updatesNotSetUp = "updates are not set up in this build";

/** What one check found out, so that only a feed's answer reads as "nothing newer". */
export type UpdateCheck =
  | { kind: "update"; update: UpdateRecord }
  | { kind: "none" }
  | { kind: "notSetUp" }
  | { kind: "failed"; reason: string };

const reasonOf = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));
/** A reason from the shell as the end of a sentence of the page's own. */
const clause = (reason: string) => reason.replace(/[.\s]+$/, "");

/** Never rejects: a failed check resolves with its reason. */
export async function checkUpdates(): Promise<UpdateCheck> {
  let answer: unknown;
  try {
    answer = await invoke("plugin:updater|check");
  } catch (e) {
    const reason = reasonOf(e);
    return reason === updatesNotSetUp ? { kind: "notSetUp" } : { kind: "failed", reason };
  }
  if (answer === null) return { kind: "none" };
  if (!isUpdateRecord(answer)) return { kind: "failed", reason: "the updater's answer could not be read" };
  return answer.available ? { kind: "update", update: answer } : { kind: "none" };
}

/** Never rejects: no update, an update not marked available and every failure resolve with null. */
export async function checkForUpdate(): Promise<UpdateRecord | null> {
  const check = await checkUpdates();
  return check.kind === "update" ? check.update : null;
}

/** Why an installation did not end in the new version running. */
export interface InstallFailure {
  /** The new version is in place; only the restart into it failed. */
  installed: boolean;
  reason: string;
}

/** The sentence that tells the user why a check failed. */
export function checkFailureText(reason: string): string {
  return `The check failed: ${clause(reason)}.`;
}

/** The sentence that tells the user about a failed installation of `version`. */
export function installFailureText(version: string, failure: InstallFailure): string {
  const reason = clause(failure.reason);
  return failure.installed
    ? `Version ${version} is installed, but the app could not restart: ${reason}. Quit and open it again.`
    : `The update to version ${version} was not installed: ${reason}.`;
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

/**
 * Downloads, installs and restarts; `onProgress` gets 0 to 1. Rejects with an InstallFailure on any
 * failure.
 */
export async function installUpdate(update: UpdateRecord, onProgress?: (progress: number) => void): Promise<void> {
  const channel = openChannel(downloadProgress(onProgress));
  try {
    await invoke("plugin:updater|download_and_install", { rid: update.rid, onEvent: channel.id });
  } catch (e) {
    throw { installed: false, reason: reasonOf(e) } satisfies InstallFailure;
  } finally {
    channel.close();
  }
  // Ends this process and starts the installed version.
  try {
    await invoke("plugin:process|restart");
  } catch (e) {
    throw { installed: true, reason: reasonOf(e) } satisfies InstallFailure;
  }
}
