// Platform words: every text that differs between systems (the Trash, the volumes, the file
// manager, what the caches hold, what a scan leaves out) is written here once per platform, and
// every view takes it from here.

export type Platform = "macos" | "windows" | "linux";

export interface PlatformWords {
  trashName: string;
  moveToTrashLabel: string;
  volumesWord: string;
  fileManagerName: string;
  /** The detail of the "tempCache" quick win. */
  tempCacheDetail: string;
  /** The detail of the "devCaches" quick win: the tools whose caches it holds here. */
  devCachesDetail: string;
  /** The tooltip of the explorer's "Scanned size": what a scan leaves out here. */
  scannedSizeNote: string;
  /** What the archive row moves files off. */
  thisComputer: string;
}

type OwnWords = Omit<PlatformWords, "moveToTrashLabel">;

const appsRebuild = "Apps and browsers rebuild these on their own";

const wordsOf: Readonly<Record<Platform, OwnWords>> = {
  macos: {
    trashName: "Trash",
    volumesWord: "volumes",
    fileManagerName: "Finder",
    tempCacheDetail: appsRebuild,
    devCachesDetail:
      "Xcode build output, simulator support files, Homebrew and npm caches. Rebuilt the next time you build",
    scannedSizeNote:
      "Sum of the files we could read. System files, shadow copies, and protected areas aren't included, so this is lower than the disk's used space.",
    thisComputer: "this PC",
  },
  windows: {
    trashName: "Recycle Bin",
    volumesWord: "drives",
    fileManagerName: "File Explorer",
    tempCacheDetail: "Windows, browsers and installers rebuild these on their own",
    devCachesDetail: "npm, Gradle and Cargo download caches. Rebuilt the next time you build",
    scannedSizeNote:
      "Sum of the files we could read. System files, shadow copies, and protected areas aren't included, so this is lower than the disk's used space.",
    thisComputer: "this PC",
  },
  linux: {
    trashName: "Trash",
    volumesWord: "volumes",
    fileManagerName: "Files",
    tempCacheDetail: appsRebuild,
    devCachesDetail:
      "What apps keep in ~/.cache, and npm, Gradle and Cargo downloads. Rebuilt the next time they are needed",
    scannedSizeNote:
      "Sum of the files we could read. Folders we can't open and the kernel's /proc and /sys aren't included, so this is usually lower than the disk's used space.",
    thisComputer: "this computer",
  },
};

export function platformWords(platform: Platform): PlatformWords {
  const words = wordsOf[platform];
  return { ...words, moveToTrashLabel: `Move to ${words.trashName}` };
}

// Fixed by the build: the web view's user agent cannot be trusted to name the platform.
const words = platformWords(__PLATFORM__);

export const trashName = words.trashName;
export const moveToTrashLabel = words.moveToTrashLabel;
export const volumesWord = words.volumesWord;
export const fileManagerName = words.fileManagerName;
export const scannedSizeNote = words.scannedSizeNote;
export const thisComputer = words.thisComputer;
