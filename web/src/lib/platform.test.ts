import { describe, expect, it } from "vitest";
import { fileManagerName, moveToTrashLabel, platformWords, trashName, volumesWord } from "./platform";

describe("platform words", () => {
  it.each([
    ["macos", { trashName: "Trash", moveToTrashLabel: "Move to Trash", volumesWord: "volumes", fileManagerName: "Finder" }],
    ["windows", { trashName: "Recycle Bin", moveToTrashLabel: "Move to Recycle Bin", volumesWord: "drives", fileManagerName: "File Explorer" }],
    ["linux", { trashName: "Trash", moveToTrashLabel: "Move to Trash", volumesWord: "volumes", fileManagerName: "Files" }],
  ] as const)("%s", (platform, words) => {
    expect(platformWords(platform)).toEqual(words);
  });

  it("are chosen by the build's platform, not the user agent", () => {
    expect(__PLATFORM__).toBe("linux");
    expect({ trashName, moveToTrashLabel, volumesWord, fileManagerName }).toEqual(platformWords("linux"));
  });
});
