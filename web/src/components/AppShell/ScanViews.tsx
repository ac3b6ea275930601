// The main area while a scan runs, and in place of a result before the first scan.
import { formatCount, formatSize } from "../../lib/format";
import type { Progress } from "../../lib/types";
import { StartCutText } from "../StartCutText/StartCutText";

export function ScanningCard({ progress, onCancel }: { progress: Progress; onCancel: () => void }) {
  return (
    <div class="scanning">
      <span class="spinner" aria-hidden="true" />
      <h2>Scanning…</h2>
      <p class="scanning-figures">
        {formatCount(progress.files)} files · {formatSize(progress.bytes)} read
      </p>
      {progress.path !== "" && (
        <StartCutText class="scanning-path" text={progress.path} />
      )}
      <button type="button" class="btn btn-danger" onClick={onCancel}>
        Stop scan
      </button>
    </div>
  );
}

export function NoScanYet({ onGo }: { onGo: () => void }) {
  return (
    <div class="no-scan">
      <div class="no-scan-sign" aria-hidden="true">
        🔍
      </div>
      <h2>No scan yet</h2>
      <p>Run a scan from the Overview to see what’s using your space.</p>
      <button type="button" class="btn" onClick={onGo}>
        Go to Overview
      </button>
    </div>
  );
}
