// The licences button and its dialog: the third-party notices, loaded on the first press.
import { createPortal } from "preact/compat";
import { useState } from "preact/hooks";
import { loadLicenseNotices } from "../../lib/licenseNotices";
import { useDialogFocusTrap } from "../DialogFocusTrap/DialogFocusTrap";
import "./LicensesDialog.css";

export interface LicensesDialogProps {
  class?: string;
  label?: string;
}

const title = "Third-party licenses";

export function LicensesDialog({ class: className, label = title }: LicensesDialogProps) {
  const [open, setOpen] = useState(false);
  const [notices, setNotices] = useState<string | null>(null);

  // A failed load opens nothing and is left unhandled, so the error-reporting client sees it;
  // the next press tries again.
  const show = async () => {
    if (notices === null) setNotices(await loadLicenseNotices());
    setOpen(true);
  };

  return (
    <>
      <button type="button" class={className} onClick={() => void show()}>
        {label}
      </button>
      {/* Drawn on the page itself: the button's small, faded line must not dim or clip the dialog. */}
      {open && createPortal(<NoticesDialog text={notices} onClose={() => setOpen(false)} />, document.body)}
    </>
  );
}

function NoticesDialog({ text, onClose }: { text: string | null; onClose: () => void }) {
  const { dialog, backdrop } = useDialogFocusTrap(title, onClose);
  return (
    <div class="lic-backdrop" {...backdrop}>
      <div class="lic-card" {...dialog}>
        <div class="lic-head">
          <span class="lic-title">{title}</span>
          <button type="button" class="lic-close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <pre class="lic-body">{text ?? "Loading…"}</pre>
      </div>
    </div>
  );
}
