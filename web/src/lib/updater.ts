// The page's two helpers around the shell's self-updater: one check, and one
// download-and-install followed by a restart. The self-updater is not built yet:
// no update is ever offered.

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

/** Never rejects: no update, an update not marked available and every failure resolve with null. */
export async function checkForUpdate(): Promise<UpdateRecord | null> {
  return null;
}

/** Downloads, installs and restarts; `onProgress` gets 0 to 1. Rejects on any failure. */
export async function installUpdate(_update: UpdateRecord, _onProgress?: (progress: number) => void): Promise<void> {
  throw new Error("Updates are not available.");
}
