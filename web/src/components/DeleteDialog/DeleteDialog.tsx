// The one confirmation dialog for every deletion: move to the Trash or delete permanently.
import { ModalDialog } from "../ModalDialog/ModalDialog";
import { formatSize } from "../../lib/format";
import { moveToTrashLabel, trashName } from "../../lib/platform";
import type { DeleteResult } from "../../lib/types";
import { selectionText, type DeleteMode } from "./texts";
import "./DeleteDialog.css";

/** The pending request: paths in the view's order, their known total size, and the view's completion. */
export interface DeleteRequest {
  paths: string[];
  bytes: number;
  onDone: (result: DeleteResult) => void;
}

export type RequestDelete = (paths: string[], bytes: number, onDone: (result: DeleteResult) => void) => void;

export interface DeleteDialogProps {
  request: DeleteRequest;
  onCancel: () => void;
  onConfirm: (mode: DeleteMode) => void;
}

export function DeleteDialog({ request, onCancel, onConfirm }: DeleteDialogProps) {
  const footer = (
    <>
      <button type="button" class="btn btn-outline" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" class="btn btn-danger-outline" onClick={() => onConfirm("permanent")}>
        Delete permanently
      </button>
      <button type="button" class="btn btn-danger" onClick={() => onConfirm("trash")}>
        {moveToTrashLabel}
      </button>
    </>
  );
  return (
    <ModalDialog title="Delete these items?" onClose={onCancel} footer={footer}>
      <p>{selectionText(request.paths.length, formatSize(request.bytes))}</p>
      <ul class="delete-modes">
        <li>
          <b>{moveToTrashLabel}</b>: reversible; restore any time from the {trashName}.
        </li>
        <li>
          <b>Delete permanently</b>: frees the space now, but can’t be undone. Best for items too big for the{" "}
          {trashName}.
        </li>
      </ul>
    </ModalDialog>
  );
}
