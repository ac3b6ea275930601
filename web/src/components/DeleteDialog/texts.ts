// Texts of the delete dialog and of the toasts that report a deletion.

export type DeleteMode = "trash" | "permanent";

export interface DeleteOutcome {
  deleted: number;
  failed: readonly string[];
}

/** "3 items (2.00 MB) selected. Choose how to remove them:" — the size is already formatted. */
export function selectionText(count: number, sizeText: string): string {
  return `${count} item${count === 1 ? "" : "s"} (${sizeText}) selected. Choose how to remove them:`;
}

/** Toast after a delete command answered; counts are written without digit grouping. */
export function deleteToast(mode: DeleteMode, result: DeleteOutcome, trash: string): string {
  const deleted = result.deleted;
  const failed = result.failed.length;
  const noun = deleted === 1 ? "item" : "items";
  if (mode === "trash") {
    const failures =
      failed === 0
        ? ""
        : ` ${failed} could not be moved (they may be too large for the ${trash}). Use “Delete permanently” for those.`;
    return `Moved ${deleted} ${noun} to the ${trash}.${failures} Refresh to update the totals.`;
  }
  const failures = failed === 0 ? "" : ` ${failed} could not be deleted.`;
  return `Permanently deleted ${deleted} ${noun}. This can't be undone.${failures} Refresh to update the totals.`;
}

/** Toast after a delete command was rejected. */
export function deleteFailedToast(mode: DeleteMode, trash: string): string {
  return mode === "trash" ? `Could not move those items to the ${trash}.` : "Could not permanently delete those items.";
}

/** The paths that were asked for and did not fail. */
export function removedPaths(requested: readonly string[], result: DeleteOutcome): string[] {
  const failed = new Set(result.failed);
  return requested.filter((p) => !failed.has(p));
}
