// The frame of the page's modal dialogs: title, body and a button row, over a dimmed window.
import type { ComponentChildren } from "preact";
import { useDialogFocusTrap } from "../DialogFocusTrap/DialogFocusTrap";
import "./ModalDialog.css";

export interface ModalDialogProps {
  title: string;
  children: ComponentChildren;
  onClose: () => void;
  /** Replaces the default "OK" button. */
  footer?: ComponentChildren;
}

/** Escape closes it; pressing the overlay does not. */
export function ModalDialog({ title, children, onClose, footer }: ModalDialogProps) {
  const { dialog } = useDialogFocusTrap(title, onClose);
  return (
    <div class="modal-overlay">
      <div class="modal-card" {...dialog}>
        <h2 class="modal-title">{title}</h2>
        <div class="modal-body">{children}</div>
        <div class="modal-actions">
          {footer ?? (
            <button type="button" class="modal-ok" onClick={() => onClose()}>
              OK
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
