// The quick wins grouped by effort, with "Clear all" for the safe group and a review dialog per finding.
import { useState } from "preact/hooks";
import { clearBucket } from "../../lib/commands";
import { formatCount, formatSize } from "../../lib/format";
import { trashName } from "../../lib/platform";
import type { QuickWin } from "../../lib/types";
import type { RequestDelete } from "../DeleteDialog/DeleteDialog";
import { catalogEntry, EffortTags, groupQuickWins, type BucketOverlap, type Effort } from "./catalog";
import { useConfirmGuard } from "./confirmGuard";
import { ReviewDialog } from "./ReviewDialog";
import "./QuickWins.css";

export type ClearAllPhase = "idle" | "confirm" | "busy" | "error";

export interface QuickWinsCardProps {
  quickWins: QuickWin[];
  /** The scan's bucket overlaps and size, for totals that count each file once. */
  overlap: BucketOverlap;
  requestDelete: RequestDelete;
  onRemoved: (paths: string[]) => void;
  onCleared: () => void;
  onFindDupes: () => void;
}

export function EffortTag({ effort }: { effort: Effort }) {
  return <span class={`qw-tag qw-${effort}`}>{EffortTags[effort]}</span>;
}

export function QuickWinsCard({
  quickWins,
  overlap,
  requestDelete,
  onRemoved,
  onCleared,
  onFindDupes,
}: QuickWinsCardProps) {
  const [review, setReview] = useState<QuickWin | null>(null);
  const [removedLocal, setRemovedLocal] = useState<ReadonlySet<string>>(() => new Set());
  const [phase, setPhase] = useState<ClearAllPhase>("idle");
  const [message, setMessage] = useState("");
  const guard = useConfirmGuard();

  const groups = groupQuickWins(quickWins, overlap);
  const safeFindings = quickWins.filter((q) => q.size > 0 && catalogEntry(q.key).effort === "safe");

  const clearAll = async () => {
    if (phase === "busy") return;
    if (phase === "idle") {
      guard.arm();
      setPhase("confirm");
      return;
    }
    if (phase === "confirm" && !guard.ready()) return;
    setPhase("busy");
    setMessage("");
    let failed = 0;
    for (const finding of safeFindings) {
      try {
        failed += (await clearBucket(finding.key)).failed;
      } catch {
        setPhase("error");
        setMessage("Could not clear those. Try again, or review them one by one.");
        return;
      }
    }
    setPhase("idle");
    // The host's rescan replaces this card at once, so this rarely shows; kept for a host that stays.
    if (failed > 0) setMessage(`${formatCount(failed)} file(s) were in use and stayed put.`);
    onCleared();
  };

  const removedFromDialog = (paths: string[]) => {
    setRemovedLocal((cur) => new Set([...cur, ...paths]));
    onRemoved(paths);
  };

  return (
    <section class="card qw">
      {quickWins.length === 0 && <p class="qw-tidy">No obvious cleanup targets here. Looking tidy.</p>}
      {groups.map(({ group, items, total }) => (
        <div key={group.effort} class="qw-group">
          <div class="qw-group-head">
            <span class={`qw-group-title qw-fg-${group.effort}`}>{group.title}</span>
            <span class="qw-group-total">{formatSize(total)}</span>
            {group.effort === "safe" && (
              <button
                type="button"
                class={
                  phase === "confirm" ? "btn btn-sm btn-danger qw-clear-all" : "btn btn-sm btn-quiet qw-clear-all"
                }
                disabled={phase === "busy"}
                onClick={() => void clearAll()}
              >
                {phase === "confirm" ? `Clear ${formatSize(total)}?` : phase === "busy" ? "Clearing..." : "Clear all"}
              </button>
            )}
          </div>
          <p class="qw-note">{group.note}</p>
          {group.effort === "safe" && phase === "confirm" && (
            <p class="qw-warn">
              Everything in this group goes to the {trashName}. It is not emptied, so you can still get it back.
            </p>
          )}
          {group.effort === "safe" && message !== "" && <p class="qw-warn">{message}</p>}
          {items.map((q) => {
            const entry = catalogEntry(q.key);
            return (
              <div key={q.key} class="qw-row">
                <div class="qw-row-text">
                  <div class="qw-row-title">{entry.title}</div>
                  <div class="qw-row-detail">{entry.detail}</div>
                </div>
                <span class="qw-row-count">{formatCount(q.count)} files</span>
                <span class="qw-row-size">{formatSize(q.size)}</span>
                <button type="button" class="btn btn-sm btn-outline" onClick={() => setReview(q)}>
                  Review
                </button>
              </div>
            );
          })}
        </div>
      ))}
      <div class="qw-group">
        <div class="qw-group-head">
          <span class="qw-group-title qw-fg-safe">Duplicates</span>
        </div>
        <p class="qw-note">Identical copies of files you already keep, so removing the extras costs you nothing.</p>
        <div class="qw-row">
          <div class="qw-row-text">
            <div class="qw-row-title">Duplicate files</div>
            <div class="qw-row-detail">Compares file contents, not just names.</div>
          </div>
          <button type="button" class="btn btn-sm btn-outline" onClick={onFindDupes}>
            Find
          </button>
        </div>
      </div>
      {review !== null && (
        <ReviewDialog
          quickWin={review}
          removedLocal={removedLocal}
          onClose={() => setReview(null)}
          requestDelete={requestDelete}
          onRemoved={removedFromDialog}
          onCleared={onCleared}
        />
      )}
    </section>
  );
}
