import { describe, expect, it } from "vitest";
import { deleteFailedToast, deleteToast, removedPaths, selectionText } from "./texts";

describe("delete texts", () => {
  it.each([
    [1, "2.00 MB", "1 item (2.00 MB) selected. Choose how to remove them:"],
    [3, "0 B", "3 items (0 B) selected. Choose how to remove them:"],
  ])("selection of %i", (count, size, want) => {
    expect(selectionText(count, size)).toBe(want);
  });

  it.each([
    ["trash", { deleted: 1, failed: [] }, "Moved 1 item to the Trash. Refresh to update the totals."],
    [
      "trash",
      { deleted: 2, failed: ["/c"] },
      "Moved 2 items to the Trash. 1 could not be moved (they may be too large for the Trash). Use “Delete permanently” for those. Refresh to update the totals.",
    ],
    [
      "trash",
      { deleted: 0, failed: ["/a", "/b", "/c"] },
      "Moved 0 items to the Trash. 3 could not be moved (they may be too large for the Trash). Use “Delete permanently” for those. Refresh to update the totals.",
    ],
    [
      "trash",
      { deleted: 1234, failed: [] },
      "Moved 1234 items to the Trash. Refresh to update the totals.",
    ],
    [
      "permanent",
      { deleted: 4, failed: [] },
      "Permanently deleted 4 items. This can't be undone. Refresh to update the totals.",
    ],
    [
      "permanent",
      { deleted: 1, failed: ["/x", "/y"] },
      "Permanently deleted 1 item. This can't be undone. 2 could not be deleted. Refresh to update the totals.",
    ],
  ] as const)("%s %o", (mode, result, want) => {
    expect(deleteToast(mode, result, "Trash")).toBe(want);
  });

  it("names the platform's trash in rejections", () => {
    expect(deleteFailedToast("trash", "Recycle Bin")).toBe("Could not move those items to the Recycle Bin.");
    expect(deleteFailedToast("permanent", "Trash")).toBe("Could not permanently delete those items.");
  });

  it("reports the requested paths that did not fail, in request order", () => {
    expect(removedPaths(["/a", "/b", "/c"], { deleted: 2, failed: ["/b"] })).toEqual(["/a", "/c"]);
  });
});
