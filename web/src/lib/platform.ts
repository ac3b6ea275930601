// Platform words: every view names the Trash, the volumes and the file manager through these.

export type Platform = "macos" | "windows" | "linux";

export interface PlatformWords {
  trashName: string;
  moveToTrashLabel: string;
  volumesWord: string;
  fileManagerName: string;
}

export function platformWords(platform: Platform): PlatformWords {
  const words =
    platform === "macos"
      ? { trashName: "Trash", volumesWord: "volumes", fileManagerName: "Finder" }
      : platform === "windows"
        ? { trashName: "Recycle Bin", volumesWord: "drives", fileManagerName: "File Explorer" }
        : { trashName: "Trash", volumesWord: "volumes", fileManagerName: "Files" };
  return { ...words, moveToTrashLabel: `Move to ${words.trashName}` };
}

// Fixed by the build: the web view's user agent cannot be trusted to name the platform.
const words = platformWords(__PLATFORM__);

export const trashName = words.trashName;
export const moveToTrashLabel = words.moveToTrashLabel;
export const volumesWord = words.volumesWord;
export const fileManagerName = words.fileManagerName;
