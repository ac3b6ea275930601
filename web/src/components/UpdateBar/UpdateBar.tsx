// The update banner at the top of the main area: offers a newer version ("Update now", "Later")
// and shows its installation, after which the application restarts.
import { useRef, useState } from "preact/hooks";
import { installUpdate, type UpdateRecord } from "../../lib/updater";
import { useUpdateChecker } from "./useUpdateChecker";
import "./UpdateBar.css";

export function UpdateBar() {
  const { update, shown, snooze } = useUpdateChecker();
  // The update being installed stays on show whatever later checks answer.
  const [installing, setInstalling] = useState<UpdateRecord | null>(null);
  const [progress, setProgress] = useState(0);
  const busy = useRef(false);

  const startInstall = (record: UpdateRecord) => {
    if (busy.current) return;
    busy.current = true;
    setProgress(0);
    setInstalling(record);
    // On success the process restarts and this page is gone; a failure goes back to the offer.
    installUpdate(record, setProgress).catch(() => {
      busy.current = false;
      setInstalling(null);
    });
  };

  if (installing !== null) {
    return (
      <div class="update-bar update-bar-busy" role="status">
        <span class="update-bar-text">Updating to {installing.version}, the app will restart…</span>
        <div
          class="update-bar-track"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(progress * 100)}
        >
          <div class="update-bar-fill" style={{ width: `${Math.round(progress * 100)}%` }} />
        </div>
      </div>
    );
  }
  if (update === null || !shown) return null;
  return (
    <div class="update-bar" role="status">
      <span class="update-bar-text">
        <strong>Update available</strong> · version {update.version} is ready to install.
      </span>
      <div class="update-bar-actions">
        <button type="button" class="btn btn-sm" onClick={() => startInstall(update)}>
          Update now
        </button>
        <button type="button" class="update-bar-later" onClick={snooze}>
          Later
        </button>
      </div>
    </div>
  );
}
