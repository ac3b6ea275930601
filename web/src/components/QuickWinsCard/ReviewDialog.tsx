// One quick-win bucket file by file: move chosen files to the Trash, or clear the whole bucket.
import { useState } from "preact/hooks";
import { clearBucket, reveal } from "../../lib/commands";
import { formatCount, formatSize, shortAgeText } from "../../lib/format";
import { trashName } from "../../lib/platform";
import type { QuickWin } from "../../lib/types";
import { useDialogFocusTrap } from "../DialogFocusTrap/DialogFocusTrap";
import type { RequestDelete } from "../DeleteDialog/DeleteDialog";
import { removedPaths } from "../DeleteDialog/texts";
import { StartCutText } from "../StartCutText/StartCutText";
import { catalogEntry, EffortTags } from "./catalog";
import { useConfirmGuard } from "./confirmGuard";
import type { ClearAllPhase } from "./QuickWinsCard";

export interface ReviewDialogProps {
  quickWin: QuickWin;
  removedLocal: ReadonlySet<string>;
  onClose: () => void;
  requestDelete: RequestDelete;
  onRemoved: (paths: string[]) => void;
  onCleared: () => void;
}

export function ReviewDialog({ quickWin, removedLocal, onClose, requestDelete, onRemoved, onCleared }: ReviewDialogProps) {
  const entry = catalogEntry(quickWin.key);
  const { dialog, backdrop } = useDialogFocusTrap(entry.title, onClose);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [phase, setPhase] = useState<ClearAllPhase>("idle");
  const [error, setError] = useState("");
  const guard = useConfirmGuard();

  const shown = quickWin.files.filter((f) => !removedLocal.has(f.path));
  const chosen = shown.filter((f) => selected.has(f.path));
  const chosenBytes = sumOf(chosen);
  const allShownSelected = shown.length > 0 && shown.every((f) => selected.has(f.path));
  const listed = quickWin.files.length;
  const partial = quickWin.count > listed;
  const count = formatCount(quickWin.count);
  const size = formatSize(quickWin.size);

  const toggle = (path: string, on: boolean) =>
    setSelected((cur) => {
      const next = new Set(cur);
      if (on) next.add(path);
      else next.delete(path);
      return next;
    });

  const moveChosen = () => {
    const paths = chosen.map((f) => f.path);
    if (paths.length === 0) return;
    requestDelete(paths, chosenBytes, (result) => {
      const gone = removedPaths(paths, result);
      if (gone.length > 0) onRemoved(gone);
      setSelected(new Set());
    });
  };

  const clearCategory = async () => {
    if (phase === "busy") return;
    if (phase === "idle") {
      guard.arm();
      setPhase("confirm");
      return;
    }
    if (phase === "confirm" && !guard.ready()) return;
    setPhase("busy");
    try {
      const result = await clearBucket(quickWin.key);
      if (result.failed > 0 && result.removed === 0) {
        setPhase("error");
        setError("Could not move these files. They may be in use.");
        return;
      }
    } catch {
      setPhase("error");
      setError("Something went wrong clearing this category.");
      return;
    }
    onClose();
    onCleared();
  };

  return (
    <div class="qw-overlay" {...backdrop}>
      <div class="qw-dialog" {...dialog}>
        <div class="qw-d-head">
          <div class="qw-d-title">
            <h2>{entry.title}</h2>
            <span class={`qw-tag qw-${entry.effort}`}>{EffortTags[entry.effort]}</span>
          </div>
          <span class="qw-d-figures">
            {size} · {count} files
          </span>
        </div>
        <p class="qw-d-hint">
          {entry.detail}. Files move to the {trashName}, so you can restore them.
          {partial &&
            ` The list shows the largest ${formatCount(listed)} (${formatSize(sumOf(quickWin.files))}); the rest are smaller files.`}
        </p>
        <div class="qw-d-toolbar">
          <label class="qw-d-all">
            <input
              type="checkbox"
              checked={allShownSelected}
              onChange={(e) =>
                setSelected(e.currentTarget.checked ? new Set(shown.map((f) => f.path)) : new Set())
              }
            />
            Select all shown
          </label>
          <button type="button" class="btn btn-sm btn-danger" disabled={chosen.length === 0} onClick={moveChosen}>
            {`Move ${formatCount(chosen.length)} to ${trashName} (${formatSize(chosenBytes)})`}
          </button>
        </div>
        <div class="qw-d-list">
          {shown.length === 0 ? (
            <p class="qw-d-none">Nothing left here.</p>
          ) : (
            shown.map((f) => (
              <div key={f.path} class="qw-d-row">
                <input
                  type="checkbox"
                  aria-label={f.name}
                  checked={selected.has(f.path)}
                  onChange={(e) => toggle(f.path, e.currentTarget.checked)}
                />
                <div class="qw-d-file">
                  <div class="qw-d-name">{f.name}</div>
                  <StartCutText class="qw-d-path" text={f.path} />
                </div>
                <span class="qw-d-age">{shortAgeText(f.modified)}</span>
                <span class="qw-d-size">{formatSize(f.size)}</span>
                <button type="button" class="btn btn-sm btn-outline" onClick={() => reveal(f.path).catch(() => undefined)}>
                  Show
                </button>
              </div>
            ))
          )}
        </div>
        {partial && (
          <div class={phase === "error" ? "qw-d-band error" : "qw-d-band"}>
            <span>
              {phase === "idle" && `Reclaim the whole category: all ${count} files, ${size}.`}
              {phase === "confirm" && (
                <>
                  Move <b>all {count}</b> files ({size}) to the {trashName}?
                </>
              )}
              {phase === "busy" && `Moving ${count} files to the ${trashName}…`}
              {phase === "error" && error}
            </span>
            <button
              type="button"
              class={phase === "idle" ? "btn btn-sm btn-danger-outline" : "btn btn-sm btn-danger"}
              disabled={phase === "busy"}
              onClick={() => void clearCategory()}
            >
              {phase === "idle"
                ? "Clear entire category"
                : phase === "confirm"
                  ? `Yes, clear ${size}`
                  : phase === "busy"
                    ? "Clearing…"
                    : "Try again"}
            </button>
          </div>
        )}
        <div class="qw-d-foot">
          <button type="button" class="btn btn-outline" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}

function sumOf(files: readonly { size: number }[]): number {
  let s = 0;
  for (const f of files) s += f.size;
  return s;
}
