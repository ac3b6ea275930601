// Keeps keyboard focus inside an open dialog, closes it on Escape and gives focus back on close.
import type { RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { focusableElements } from "../../lib/focusable";

// Open dialogs, oldest first. Each dialog's key handler sits on the document, so with two open
// (the delete dialog over the review dialog) only the topmost may act on Escape and Tab.
const openDialogs: object[] = [];

export interface DialogProps {
  ref: RefObject<HTMLDivElement>;
  role: "dialog";
  "aria-modal": true;
  "aria-label": string;
  tabIndex: -1;
}

export interface BackdropProps {
  role: "presentation";
  onMouseDown: (event: MouseEvent) => void;
}

/**
 * Attribute sets for a dialog element and its backdrop. Spread `dialog` on the dialog; spread
 * `backdrop` on the overlay only when pressing it should close the dialog. `onClose` may be a
 * new function on every drawing: the latest one is called.
 */
export function useDialogFocusTrap(label: string, onClose: () => void): { dialog: DialogProps; backdrop: BackdropProps } {
  const ref = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const dialog = ref.current;
    const doc = dialog?.ownerDocument ?? document;
    const opener = doc.activeElement instanceof HTMLElement ? doc.activeElement : null;

    if (dialog && !dialog.contains(doc.activeElement)) {
      (focusableElements(dialog)[0] ?? dialog).focus();
    }

    const token = {};
    openDialogs.push(token);

    const onKey = (event: KeyboardEvent) => {
      if (!dialog || openDialogs[openDialogs.length - 1] !== token) return;
      if (event.key === "Escape") {
        event.stopPropagation();
        closeRef.current();
        return;
      }
      if (event.key !== "Tab") return;
      const items = focusableElements(dialog);
      const first = items[0];
      const last = items[items.length - 1];
      if (!first || !last) {
        event.preventDefault();
        return;
      }
      const active = doc.activeElement;
      // Focus on the dialog frame itself (after a click on its padding) counts as before the
      // first element: Shift+Tab would otherwise leave the dialog for the page behind it.
      if (active === dialog || !dialog.contains(active)) {
        event.preventDefault();
        (event.shiftKey ? last : first).focus();
      } else if (event.shiftKey && active === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    };

    doc.addEventListener("keydown", onKey, true);
    return () => {
      doc.removeEventListener("keydown", onKey, true);
      openDialogs.splice(openDialogs.indexOf(token), 1);
      if (opener && opener.isConnected) opener.focus();
    };
  }, []);

  return {
    dialog: { ref, role: "dialog", "aria-modal": true, "aria-label": label, tabIndex: -1 },
    backdrop: {
      role: "presentation",
      onMouseDown: (event: MouseEvent) => {
        if (event.target === event.currentTarget) closeRef.current();
      },
    },
  };
}
