// The update banner at the top of the main area: offers a newer version ("Update now", "Later")
// and shows its installation, after which the application restarts; an installation that fails
// says why, and the offer stays for another try.
import { useRef, useState } from "preact/hooks";
import { installFailureText, installUpdate, type InstallFailure, type UpdateRecord } from "../../lib/updater";
import { useUpdateChecker } from "./useUpdateChecker";
import "./UpdateBar.css";

export function UpdateBar() {
  const { update, shown, snooze } = useUpdateChecker();
  // The update being installed stays on show whatever later checks answer.
  const [installing, setInstalling] = useState<UpdateRecord | null>(null);
  const [progress, setProgress] = useState(0);
  // Why the last installation failed, for the version it tried.
  const [failure, setFailure] = useState<{ version: string; text: string } | null>(null);
  const busy = useRef(false);

  const startInstall = (record: UpdateRecord) => {
    if (busy.current) return;
    busy.current = true;
    setProgress(0);
    setFailure(null);
    setInstalling(record);
    // On success the process restarts and this page is gone.
    installUpdate(record, setProgress).catch((e: InstallFailure) => {
      busy.current = false;
      setFailure({ version: record.version, text: installFailureText(record.version, e) });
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
  const failed = failure !== null && failure.version === update.version ? failure.text : null;
  return (
    <div class={failed === null ? "update-bar" : "update-bar update-bar-failed"} role="status">
      <span class="update-bar-text">
        {failed ?? (
          <>
            <strong>Update available</strong> · version {update.version} is ready to install.
          </>
        )}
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
