// The "Archive to Drive" page: the scan's biggest files, copied to the drive one after another,
// the drive's free space and plans, and the way to delete the local copies afterwards.
import { useEffect, useRef, useState } from "preact/hooks";
import { formatSize } from "../../lib/format";
import { categoryColor } from "../../lib/labels";
import { tokenStore } from "../../lib/tokenStore";
import type { DeleteResult, ScanResult } from "../../lib/types";
import { loadDrivePlans, loadDriveUsage, type ApiUser, type DrivePlans, type DriveStorageUsage } from "../../lib/webApi";
import type { RequestDelete } from "../DeleteDialog/DeleteDialog";
import { PlansCard } from "../PlansCard/PlansCard";
import {
  archiveCandidates,
  archiveSizeLimit,
  batchBanner,
  runArchiveBatch,
  type ArchivedEntry,
  type PageStatus,
} from "./archive";
import "./ArchivePage.css";

export interface ArchivePageProps {
  user: ApiUser | null;
  onSignIn: () => void;
  result: ScanResult | null;
  requestDelete: RequestDelete;
  onRemoved: (paths: string[]) => void;
}

const statusText: Record<PageStatus, string> = { done: "✓ in Drive", uploading: "Uploading…", error: "Failed" };

export function ArchivePage(props: ArchivePageProps) {
  const { user, result } = props;
  return (
    <div class="archive-page">
      <div class="archive-head">
        <h1>Archive to Drive</h1>
        <p>
          Back up big or rarely-used files to your encrypted Pellora Drive, then free up local space. Your files stay
          yours; we never delete anything for you.
        </p>
      </div>
      {user === null ? (
        <EmptyState icon="☁️" heading="Sign in to use Archive" line="Archiving copies files to your Pellora Drive account.">
          <button type="button" class="btn" onClick={props.onSignIn}>
            Sign in
          </button>
        </EmptyState>
      ) : !user.emailVerified ? (
        <EmptyState
          icon="✉️"
          heading="Verify your email first"
          line="To keep files in Drive we need a verified email. Check your inbox for the verification link."
        />
      ) : result === null ? (
        <EmptyState icon="🔍" heading="Run a scan first" line="Scan a drive or folder, then archive its biggest files here." />
      ) : (
        <ArchiveWork {...props} user={user} result={result} />
      )}
    </div>
  );
}

function EmptyState(props: { icon: string; heading: string; line: string; children?: preact.ComponentChildren }) {
  return (
    <div class="archive-empty">
      <div class="archive-empty-icon">{props.icon}</div>
      <h2>{props.heading}</h2>
      <p>{props.line}</p>
      {props.children && <div class="archive-empty-actions">{props.children}</div>}
    </div>
  );
}

function ArchiveWork(props: ArchivePageProps & { user: ApiUser; result: ScanResult }) {
  const { user, result } = props;
  const [usage, setUsage] = useState<DriveStorageUsage | null>(null);
  const [plans, setPlans] = useState<DrivePlans | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [statuses, setStatuses] = useState<ReadonlyMap<string, PageStatus>>(() => new Map());
  const [running, setRunning] = useState(false);
  const [archived, setArchived] = useState<ArchivedEntry[]>([]);
  const [banner, setBanner] = useState<string | null>(null);
  // A batch goes on after the page is left; what it reports then goes nowhere.
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  const refreshUsage = () => void loadDriveUsage().then((u) => shown.current && setUsage(u));

  useEffect(() => {
    refreshUsage();
    void loadDrivePlans().then((p) => shown.current && setPlans(p));
  }, [user]);

  const candidates = archiveCandidates(result);
  const counted = candidates.filter((f) => selected.has(f.path) && statuses.get(f.path) !== "done");
  const selectedBytes = counted.reduce((sum, f) => sum + f.size, 0);
  const spaceLeft = usage !== null ? Math.max(0, usage.limit - usage.used) : 0;
  const tooBig = usage !== null && selectedBytes > spaceLeft;

  const toggle = (path: string) =>
    setSelected((cur) => {
      const next = new Set(cur);
      if (!next.delete(path)) next.add(path);
      return next;
    });

  const copy = async () => {
    const token = tokenStore.currentToken();
    if (token === null) {
      props.onSignIn();
      return;
    }
    setRunning(true);
    setBanner(null);
    const outcome = await runArchiveBatch(counted, token, (path, status) => {
      if (shown.current) setStatuses((m) => new Map(m).set(path, status));
    });
    if (!shown.current) return;
    setArchived((list) => [...list, ...outcome.archived]);
    setRunning(false);
    setBanner(batchBanner(outcome));
    refreshUsage();
  };

  const deleteLocalCopies = () => {
    const paths = archived.map((a) => a.path);
    const bytes = archived.reduce((sum, a) => sum + a.size, 0);
    props.requestDelete(paths, bytes, (outcome: DeleteResult) => {
      const failed = new Set(outcome.failed);
      props.onRemoved(paths.filter((p) => !failed.has(p)));
      setArchived([]);
      setBanner("Local copies removed. Refresh a scan to update sizes.");
    });
  };

  return (
    <>
      <div class="archive-summary">
        <span>
          Drive space left: <b>{usage !== null ? formatSize(spaceLeft) : "…"}</b>
          {usage !== null && <span class="archive-dim"> of {formatSize(usage.limit)}</span>}
        </span>
        <span>
          Selected: <b>{formatSize(selectedBytes)}</b>
        </span>
        <span class="archive-spacer" />
        {tooBig ? (
          <span class="archive-warning">▲ Not enough Drive space for your selection</span>
        ) : (
          <button type="button" class="btn" disabled={running || counted.length === 0} onClick={() => void copy()}>
            {running ? "Archiving…" : counted.length > 0 ? `Copy ${counted.length} to Drive` : "Copy to Drive"}
          </button>
        )}
      </div>
      {plans !== null && <PlansCard usage={usage} plans={plans} emphasize={tooBig} />}
      {banner !== null && (
        <div class="archive-banner" role="status">
          <span>{banner}</span>
          <button type="button" class="archive-banner-dismiss" aria-label="Dismiss" onClick={() => setBanner(null)}>
            ✕
          </button>
        </div>
      )}
      {archived.length > 0 && (
        <div class="archive-done">
          <span>
            <b>{archived.length}</b> file{archived.length === 1 ? "" : "s"} backed up. To reclaim the space, delete the
            local copies:
          </span>
          <button type="button" class="btn btn-danger" onClick={deleteLocalCopies}>
            Delete local copies
          </button>
        </div>
      )}
      <h2 class="archive-section">Biggest files: pick what to archive</h2>
      <div class="archive-list">
        {candidates.length === 0 ? (
          <div class="archive-list-empty">No archivable files found in this scan (system files are skipped).</div>
        ) : (
          candidates.map((f) => {
            const over = f.size > archiveSizeLimit;
            const status = statuses.get(f.path);
            const isSelected = selected.has(f.path);
            const disabled = running || status === "done" || over;
            const classes = ["archive-row", isSelected ? "selected" : "", over ? "over" : ""].filter(Boolean).join(" ");
            return (
              <label key={f.path} class={classes}>
                <input type="checkbox" checked={isSelected} disabled={disabled} onChange={() => toggle(f.path)} />
                <span class="archive-dot" style={{ background: categoryColor(f.category) }} />
                <span class="archive-name" title={f.path}>
                  {f.name}
                </span>
                <span class="archive-size">{formatSize(f.size)}</span>
                <span class="archive-state">{over ? "Over 5 GB" : status !== undefined ? statusText[status] : ""}</span>
              </label>
            );
          })
        )}
      </div>
    </>
  );
}
