import { describe, expect, it } from "vitest";
import { fileManagerName, moveToTrashLabel, platformWords, scannedSizeNote, thisComputer, trashName, volumesWord } from "./platform";
import { otherSystemsNames } from "../test/otherSystems";

describe("platform words", () => {
  it.each([
    ["macos", { trashName: "Trash", moveToTrashLabel: "Move to Trash", volumesWord: "volumes", fileManagerName: "Finder", thisComputer: "this PC" }],
    ["windows", { trashName: "Recycle Bin", moveToTrashLabel: "Move to Recycle Bin", volumesWord: "drives", fileManagerName: "File Explorer", thisComputer: "this PC" }],
    ["linux", { trashName: "Trash", moveToTrashLabel: "Move to Trash", volumesWord: "volumes", fileManagerName: "Files", thisComputer: "this computer" }],
  ] as const)("%s", (platform, words) => {
    expect(platformWords(platform)).toMatchObject(words);
  });

  it("are chosen by the build's platform, not the user agent", () => {
    expect(__PLATFORM__).toBe("linux");
    expect({ trashName, moveToTrashLabel, volumesWord, fileManagerName, scannedSizeNote, thisComputer }).toEqual({
      trashName: platformWords("linux").trashName,
      moveToTrashLabel: platformWords("linux").moveToTrashLabel,
      volumesWord: platformWords("linux").volumesWord,
      fileManagerName: platformWords("linux").fileManagerName,
      scannedSizeNote: platformWords("linux").scannedSizeNote,
      thisComputer: platformWords("linux").thisComputer,
    });
  });

  // The macOS texts are the product's own, kept word for word.
  it.each(["windows", "linux"] as const)("on %s name no other system's tools or places", (platform) => {
    for (const [word, text] of Object.entries(platformWords(platform))) {
      for (const name of otherSystemsNames(platform)) expect(text, word).not.toContain(name);
    }
  });
});
