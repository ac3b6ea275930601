// The storage map's side panel: what the selected item (or the current folder) is and what to do with it.
import { reveal } from "../../lib/commands";
import { formatCount, formatSize, longAgeText } from "../../lib/format";
import type { ScanNode } from "../../lib/types";
import type { ArchiveStatus } from "../ArchivePage/archive";
import { largestInside, scanShare, scanShareText } from "./inspect";

export interface InspectorPanelProps {
  item: ScanNode;
  totalSize: number;
  atCurrent: boolean;
  onDelete: (node: ScanNode) => void;
  onArchive: (node: ScanNode) => void;
  archiveStatus: ReadonlyMap<string, ArchiveStatus>;
}

export function InspectorPanel({ item, totalSize, atCurrent, onDelete, onArchive, archiveStatus }: InspectorPanelProps) {
  const share = scanShare(item.size, totalSize);
  const inside = largestInside(item);
  const first = inside[0]?.size ?? 0;
  return (
    <aside class="card ex-inspector">
      <div class="ex-i-head">
        <span class="ex-i-icon" aria-hidden="true">
          {item.children !== undefined ? "📁" : "📄"}
        </span>
        <div class="ex-i-names">
          <b class="ex-i-name">{item.name}</b>
          {item.path !== "" && <div class="ex-i-path">{pathPieces(item.path)}</div>}
        </div>
      </div>
      <div class="ex-i-share">
        <Donut share={share} />
        <div>
          <div class="ex-i-figure">
            {formatSize(item.size)} · {scanShareText(share)}% of scan
          </div>
          <div class="ex-i-sub">
            {formatCount(item.files)}
            {item.files === 1 ? " item" : " items"}
            {item.modified !== undefined && item.modified !== 0 && ` · modified ${longAgeText(item.modified)}`}
          </div>
        </div>
      </div>
      {inside.length > 0 && (
        <div class="ex-i-inside">
          <h4>Largest inside</h4>
          {inside.map((c) => (
            <div key={c.path} class="ex-i-child">
              <div class="ex-i-child-top">
                <span class="ex-i-child-name">{c.name}</span>
                <span class="ex-i-child-size">{formatSize(c.size)}</span>
              </div>
              <div class="ex-i-track">
                <div class="ex-i-fill" style={{ width: `${first > 0 ? (c.size / first) * 100 : 0}%` }} />
              </div>
            </div>
          ))}
        </div>
      )}
      {item.path !== "" && (
        <div class="ex-i-actions">
          {!atCurrent && <ArchiveButton status={archiveStatus.get(item.path)} onArchive={() => onArchive(item)} />}
          <button type="button" class="btn btn-sm btn-outline" onClick={() => reveal(item.path).catch(() => undefined)}>
            Show
          </button>
          {!atCurrent && (
            <button type="button" class="btn btn-sm btn-danger" onClick={() => onDelete(item)}>
              Delete
            </button>
          )}
        </div>
      )}
    </aside>
  );
}

function ArchiveButton({ status, onArchive }: { status: ArchiveStatus | undefined; onArchive: () => void }) {
  if (status === "busy") {
    return (
      <button type="button" class="btn btn-sm btn-outline" disabled>
        <span class="spinner spinner-sm" aria-hidden="true" /> Archiving…
      </button>
    );
  }
  if (status === "done") {
    return (
      <button type="button" class="btn btn-sm btn-outline" disabled>
        ✓ Backed up
      </button>
    );
  }
  return (
    <button type="button" class="btn btn-sm btn-outline" onClick={onArchive}>
      {status === "failed" ? "Retry archive" : "Archive to Drive"}
    </button>
  );
}

/** 60 px ring (hole of 18 px radius), filled clockwise from the top. */
function Donut({ share }: { share: number }) {
  const r = 24;
  const c = 2 * Math.PI * r;
  const filled = (Math.min(100, Math.max(0, share)) / 100) * c;
  return (
    <svg class="ex-donut" width="60" height="60" viewBox="0 0 60 60" role="img" aria-label={`${Math.round(share)}% of scan`}>
      <circle cx="30" cy="30" r={r} fill="none" stroke="var(--border)" stroke-width="12" />
      <circle
        cx="30"
        cy="30"
        r={r}
        fill="none"
        stroke="var(--brand)"
        stroke-width="12"
        stroke-dasharray={`${filled} ${c}`}
        transform="rotate(-90 30 30)"
      />
    </svg>
  );
}

/** The path as one piece per name (with its "/"), so lines break between names, not at a hyphen inside one. */
function pathPieces(path: string) {
  const parts = path.split("/");
  return parts.map((part, i) => (
    <span key={i} class="ex-i-seg">
      {i < parts.length - 1 ? `${part}/` : part}
    </span>
  ));
}
