// The first page: every volume with its usage, and after a scan how much can be freed and where.
import { useEffect, useRef, useState } from "preact/hooks";
import { fileAccess, openFileAccessSettings } from "../../lib/commands";
import { formatCount, formatSize } from "../../lib/format";
import { categoryColor, categoryLabel } from "../../lib/labels";
import { thisComputer, volumesWord } from "../../lib/platform";
import type { DiskUsage, ScanNode, ScanResult } from "../../lib/types";
import { Icon, type IconKey } from "../Icons/Icons";
import { EffortTags, safeSize, summarizeQuickWins, sumSizes, type Effort } from "../QuickWinsCard/catalog";
import { TreemapView } from "../TreemapView/TreemapView";
import { activeDrive, driveEntries, pctText, type DriveEntry, type DriveState } from "./drives";
import "./OverviewPage.css";

export interface OverviewPageProps {
  drives: string[];
  driveUsage: ReadonlyMap<string, DiskUsage | null>;
  result: ScanResult | null;
  removed: ReadonlySet<string>;
  onScanDrive: (path: string) => void;
  onPick: () => void;
  onOpenNode: (node: ScanNode) => void;
  onOpenMap: () => void;
  onReclaim: () => void;
  onArchive: () => void;
  onDuplicates: () => void;
  onRefreshDrives: () => void;
}

const startAspect = 1000 / 600;

export function OverviewPage(props: OverviewPageProps) {
  const { result, removed } = props;
  const entries = driveEntries(props.drives, props.driveUsage);
  const active = activeDrive(entries, result ? result.root.name : null);
  const findings = result ? summarizeQuickWins(result.quickWins) : [];
  const overlap = result ?? { totalSize: 0 };
  const freeable = sumSizes(findings, overlap);
  const safe = safeSize(findings, overlap);

  return (
    <div class="ov">
      <div class="ov-bar">
        {entries.map((e) => (
          <button
            key={e.path}
            type="button"
            class={e === active ? "ov-drive active" : "ov-drive"}
            title={`Scan ${e.label}`}
            onClick={() => props.onScanDrive(e.path)}
          >
            <UsageRing pct={e.pct} state={e.state} />
            <span class="ov-drive-label">{e.label}</span> <span class="ov-drive-pct">{pctText(e)}</span>
          </button>
        ))}
        <div class="ov-bar-end">
          {result && (
            <span class="ov-stamp">
              {formatCount(result.totalFiles)} files · {formatSize(result.totalSize)} scanned
            </span>
          )}
          <button type="button" class="btn btn-sm btn-outline" onClick={props.onPick}>
            Scan a folder
          </button>
          <button type="button" class="btn btn-sm btn-outline" onClick={props.onRefreshDrives}>
            Refresh {volumesWord}
          </button>
        </div>
      </div>
      <FullDiskAccessBanner />
      {result ? (
        <>
          <div class="ov-answer">
            <div class="ov-answer-main">
              <div>
                <span class="ov-freeable">{formatSize(freeable)}</span>
                <span class="ov-freeable-word">can be freed</span>
              </div>
              <div class="ov-across">
                Across <b>{formatCount(findings.length)}</b> {findings.length === 1 ? "finding" : "findings"} on{" "}
                {result.root.name}. Nothing is removed until you choose it.
              </div>
            </div>
            {active !== null && active.usage !== null && active.state === "crit" && (
              <div class="ov-nearly-full">
                <div class="ov-nearly-title">Disk nearly full</div>
                <div>
                  <b>{formatSize(active.usage.free)}</b> free of {formatSize(active.usage.total)}
                </div>
              </div>
            )}
            <div class="ov-answer-actions">
              <button type="button" class="btn btn-sm btn-outline" onClick={props.onReclaim}>
                Review each
              </button>
              {safe > 0 && (
                <button type="button" class="btn btn-sm" onClick={props.onReclaim}>
                  Free up {formatSize(safe)} safely
                </button>
              )}
            </div>
          </div>
          <div class="ov-panels">
            <MapPanel result={result} removed={removed} onOpenNode={props.onOpenNode} onOpenMap={props.onOpenMap} />
            <section class="ov-panel">
              <div class="ov-panel-head">
                <span class="ov-panel-title">What you can reclaim</span>
                <span class="ov-panel-aside">Biggest first</span>
              </div>
              <div class="ov-rows">
                {findings.map((f) => (
                  <ReclaimRow
                    key={f.key}
                    icon={f.effort === "archive" ? "cloud" : "broom"}
                    tone={f.effort}
                    title={f.title}
                    detail={f.detail}
                    amount={formatSize(f.size)}
                    tag={EffortTags[f.effort]}
                    onClick={props.onReclaim}
                  />
                ))}
                <ReclaimRow
                  icon="copy"
                  tone="safe"
                  title="Duplicate files"
                  detail="Identical copies of files you already keep"
                  amount="Scan"
                  tag="Safe"
                  onClick={props.onDuplicates}
                />
                <ReclaimRow
                  icon="cloud"
                  tone="archive"
                  title="Archive to Drive"
                  detail={`Move files off ${thisComputer} and keep them reachable`}
                  amount="Open"
                  tag="Archive"
                  onClick={props.onArchive}
                />
              </div>
              <div class="ov-panel-foot">
                <span>
                  {safe > 0 ? (
                    <>
                      <b>{formatSize(safe)}</b> needs no decision
                    </>
                  ) : (
                    "Every finding here is worth a look first"
                  )}
                </span>
                <button type="button" class="btn btn-sm" onClick={props.onReclaim}>
                  Review and free up
                </button>
              </div>
            </section>
          </div>
          <p class="ov-note">
            Scanning and deletion run on this device. Nothing is uploaded unless you choose Archive to Drive.
          </p>
        </>
      ) : (
        <DriveInvite
          active={active}
          others={entries.filter((e) => e !== active)}
          onScanDrive={props.onScanDrive}
          onPick={props.onPick}
          onRefreshDrives={props.onRefreshDrives}
        />
      )}
    </div>
  );
}

function MapPanel({
  result,
  removed,
  onOpenNode,
  onOpenMap,
}: {
  result: ScanResult;
  removed: ReadonlySet<string>;
  onOpenNode: (node: ScanNode) => void;
  onOpenMap: () => void;
}) {
  const [aspect, setAspect] = useState(startAspect);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(() => {
      const { width, height } = el.getBoundingClientRect();
      if (width > 0 && height > 0) setAspect(width / height);
    });
    watch.observe(el);
    return () => watch.disconnect();
  }, [result]);

  const legend = Object.entries(result.byCategory)
    .flatMap(([key, agg]) => (agg && agg.size > 0 ? [{ key, size: agg.size }] : []))
    .sort((a, b) => b.size - a.size)
    .slice(0, 8);

  return (
    <section class="ov-panel ov-map-panel">
      <div class="ov-panel-head">
        <span>
          <span class="ov-panel-title">Storage map</span> <b class="ov-root-name">{result.root.name}</b>
        </span>
        <button type="button" class="linkbtn ov-open-map" onClick={onOpenMap}>
          Open full map →
        </button>
      </div>
      <div class="ov-map-box" ref={box}>
        <div class="ov-map-fill">
          <TreemapView
            node={result.root}
            removed={removed}
            selectedPath={null}
            onSelect={onOpenNode}
            onDrill={onOpenNode}
            onContext={() => undefined}
            aspect={aspect}
          />
        </div>
      </div>
      <div class="ov-legend">
        {legend.map((c) => (
          <span key={c.key} class="ov-legend-item">
            <span class="ov-legend-dot" style={{ background: categoryColor(c.key) }} />
            {categoryLabel(c.key)}
          </span>
        ))}
      </div>
    </section>
  );
}

function ReclaimRow(props: {
  icon: IconKey;
  tone: Effort;
  title: string;
  detail: string;
  amount: string;
  tag: string;
  onClick: () => void;
}) {
  return (
    <button type="button" class="ov-row" onClick={props.onClick}>
      <span class={`ov-row-icon ov-tone-${props.tone}`}>
        <Icon name={props.icon} size={17} />
      </span>
      <span class="ov-row-text">
        <span class="ov-row-title">{props.title}</span>
        <span class="ov-row-detail">{props.detail}</span>
      </span>
      <span class="ov-row-end">
        <span class="ov-row-amount">{props.amount}</span>
        <span class={props.tone === "safe" ? "ov-row-tag ok" : "ov-row-tag"}>{props.tag}</span>
      </span>
    </button>
  );
}

const ringColor: Record<DriveState, string> = { ok: "var(--ring-ok)", warn: "var(--gold)", crit: "var(--red)" };
const barColor: Record<DriveState, string> = { ok: "var(--brand)", warn: "var(--gold)", crit: "var(--red)" };
const ringLength = 2 * Math.PI * 15;

export function UsageRing({ pct, state }: { pct: number; state: DriveState }) {
  return (
    <svg class="ov-ring" width="26" height="26" viewBox="0 0 36 36" aria-hidden="true" focusable="false">
      <circle cx="18" cy="18" r="15" fill="none" stroke="var(--ring-track)" stroke-width="3.5" />
      {pct !== -1 && (
        <circle
          cx="18"
          cy="18"
          r="15"
          fill="none"
          stroke={ringColor[state]}
          stroke-width="3.5"
          stroke-linecap="round"
          stroke-dasharray={`${(Math.min(100, pct) / 100) * ringLength} ${ringLength}`}
        />
      )}
    </svg>
  );
}

export function FullDiskAccessBanner() {
  const [state, setState] = useState({ restricted: false, fullAccess: true });
  const check = () => {
    // A malformed reply counts like a failed check: unrestricted.
    void fileAccess().then((a) => setState({ restricted: a?.gated === true, fullAccess: a?.fullDisk !== false }));
  };
  useEffect(check, []);
  if (!(state.restricted && !state.fullAccess)) return null;
  return (
    <div class="ov-fda">
      <span>
        macOS is only letting us read your own files. Without <b>Full Disk Access</b> a whole-
        {volumesWord.slice(0, -1)} scan will miss most of what is using your space.
      </span>
      <span class="ov-fda-actions">
        <button type="button" class="btn btn-sm btn-outline" onClick={() => void openFileAccessSettings()}>
          Open Settings
        </button>
        <button type="button" class="btn btn-sm btn-outline" onClick={check}>
          Re-check
        </button>
      </span>
    </div>
  );
}

function DriveInvite(props: {
  active: DriveEntry | null;
  others: DriveEntry[];
  onScanDrive: (path: string) => void;
  onPick: () => void;
  onRefreshDrives: () => void;
}) {
  const { active } = props;
  if (active === null) {
    return (
      <div class="ov-invite">
        <div class="ov-invite-col">
          <span class="ov-invite-icon">
            <Icon name="disk" size={24} />
          </span>
          <h1 class="ov-invite-title">No {volumesWord} found</h1>
          <p class="ov-invite-text">
            Virorov Uvoride could not read any drive on this machine. You can still point it at a specific folder, which
            works the same way.
          </p>
          <div class="ov-invite-buttons">
            <button type="button" class="btn" onClick={props.onPick}>
              Choose a folder
            </button>
            <button type="button" class="linkbtn" onClick={props.onRefreshDrives}>
              try again
            </button>
          </div>
          <p class="ov-invite-note ov-invite-note-far">
            If this keeps happening, the drive may need a permission this app was not granted.
          </p>
        </div>
      </div>
    );
  }
  const measured = active.usage !== null && active.pct !== -1;
  return (
    <div class="ov-invite">
      <div class="ov-invite-col">
        <h1 class="ov-invite-title">
          {measured ? (
            <>
              {active.label} is <b>{Math.round(active.pct)}% full</b>
            </>
          ) : (
            `Ready to scan ${active.label}`
          )}
        </h1>
        {measured && active.usage !== null && (
          <div class="ov-invite-usage">
            <div class="ov-invite-bar">
              <div
                class="ov-invite-fill"
                style={{ width: `${Math.min(100, active.pct)}%`, background: barColor[active.state] }}
              />
            </div>
            <div class="ov-invite-figures">
              <span>
                <b>{formatSize(active.usage.total - active.usage.free)}</b> used
              </span>
              <span>
                <b>{formatSize(active.usage.free)}</b> free
              </span>
            </div>
          </div>
        )}
        <p class="ov-invite-text">Scan it to see where the space went, and what you can get back.</p>
        <div class="ov-invite-buttons">
          <button type="button" class="btn" onClick={() => props.onScanDrive(active.path)}>
            Scan {active.label}
          </button>
          <button type="button" class="linkbtn" onClick={props.onPick}>
            or choose a folder
          </button>
        </div>
        <p class="ov-invite-note">The scan reads file sizes on this device. Nothing is uploaded, and nothing is changed.</p>
        {props.others.length > 0 && (
          <div class="ov-others">
            {props.others.map((e) => (
              <button key={e.path} type="button" class="linkbtn ov-other" onClick={() => props.onScanDrive(e.path)}>
                <b>{e.label}</b> {e.pct === -1 ? "removable" : `${Math.round(e.pct)}% full`}
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
