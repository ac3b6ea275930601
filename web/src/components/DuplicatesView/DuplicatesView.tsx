// The duplicates page: searches the scanned folder for identical files, pre-selects every copy but
// the first of each group, and hands the selected copies to the application's delete dialog.
import { useEffect, useReducer, useRef, useState } from "preact/hooks";
import { cancelScan, findDuplicatesWithProgress } from "../../lib/commands";
import { formatCount, formatSize } from "../../lib/format";
import type { DeleteResult, DupGroup } from "../../lib/types";
import {
  defaultMinSize,
  dupesReducer,
  minSizeChoices,
  samePair,
  searchingFor,
  selectedBytes,
  totalWaste,
  type DupesAction,
} from "./dupes";
import { StartCutText } from "../StartCutText/StartCutText";
import "./DuplicatesView.css";

export interface DuplicatesViewProps {
  rootPath: string;
  requestDelete: (paths: string[], bytes: number, onDone: (result: DeleteResult) => void) => void;
  onClose: () => void;
}

export function DuplicatesView({ rootPath, requestDelete, onClose }: DuplicatesViewProps) {
  const [minSize, setMinSize] = useState(defaultMinSize);
  const pair = { rootPath, minSize };
  const [stored, dispatch] = useReducer(dupesReducer, pair, searchingFor);
  // A new pair shows its waiting card at once, before its search has even been started.
  const state = samePair(stored.pair, pair) ? stored : searchingFor(pair);
  const searches = useRef(0);

  useEffect(() => {
    // Not cancelled when replaced or when the view goes away: it runs on unseen, and the reducer
    // ignores whatever it reports once another search is current.
    const search = ++searches.current;
    dispatch({ type: "start", search, pair: { rootPath, minSize } });
    findDuplicatesWithProgress(rootPath, minSize, (done, total) => dispatch({ type: "progress", search, done, total })).then(
      (groups) => dispatch({ type: "found", search, groups }),
      () => dispatch({ type: "failed", search }),
    );
  }, [rootPath, minSize]);

  const cancel = () => {
    cancelScan().catch(() => undefined);
    onClose();
  };

  const deleteSelected = () => {
    const paths = [...state.selected];
    if (paths.length === 0) return;
    requestDelete(paths, selectedBytes(state.groups, state.selected), (result) =>
      dispatch({ type: "deleted", requested: paths, result }),
    );
  };

  return (
    <div class="dupes">
      <div class="card summary">
        <div class="stat">
          <div class="k">Duplicate files in</div>
          <div class="v">{rootPath}</div>
        </div>
        <div class="dupe-controls">
          <label class="dupe-minsize">
            Min size
            <select value={String(minSize)} onChange={(e) => setMinSize(Number(e.currentTarget.value))}>
              {minSizeChoices.map((c) => (
                <option key={c.bytes} value={String(c.bytes)}>
                  {c.label}
                </option>
              ))}
            </select>
          </label>
          <button type="button" class="btn ghost" onClick={onClose}>
            Back to overview
          </button>
        </div>
      </div>
      {state.searching ? (
        <div class="card pick">
          <span class="spinner" aria-hidden="true" />
          <h2>Looking for duplicates…</h2>
          <p>
            {state.progress.total > 0
              ? `Hashing ${formatCount(state.progress.done)} of ${formatCount(state.progress.total)} candidates`
              : "Scanning files…"}
          </p>
          <div class="btn-row">
            <button type="button" class="btn ghost" onClick={cancel}>
              Cancel
            </button>
          </div>
        </div>
      ) : state.groups.length === 0 ? (
        <div class="card pick">
          <div class="big-tile" aria-hidden="true">
            ✅
          </div>
          <h2>No duplicates found</h2>
          <p>Every file in this folder is unique.</p>
        </div>
      ) : (
        <Groups groups={state.groups} selected={state.selected} dispatch={dispatch} onDelete={deleteSelected} />
      )}
    </div>
  );
}

interface GroupsProps {
  groups: DupGroup[];
  selected: ReadonlySet<string>;
  dispatch: (action: DupesAction) => void;
  onDelete: () => void;
}

function Groups({ groups, selected, dispatch, onDelete }: GroupsProps) {
  return (
    <div>
      <div class="dupe-head">
        <span>
          {formatCount(groups.length)} group{groups.length === 1 ? "" : "s"} · reclaim up to{" "}
          <b>{formatSize(totalWaste(groups))}</b>
        </span>
        <button type="button" class="btn" disabled={selected.size === 0} onClick={onDelete}>
          {`Delete selected (${formatCount(selected.size)} · ${formatSize(selectedBytes(groups, selected))})`}
        </button>
      </div>
      <div class="stack">
        {groups.map((g) => (
          <div key={g.hash} class="card">
            <div class="dupe-group-top">
              <span>
                {formatCount(g.files.length)} copies · {formatSize(g.size)} each
              </span>
              <span class="muted">wasting {formatSize(g.wasted)}</span>
            </div>
            <div class="files">
              {g.files.map((f, i) => (
                <label key={f.path} class="file">
                  <input
                    type="checkbox"
                    aria-label={f.path}
                    checked={selected.has(f.path)}
                    onChange={() => dispatch({ type: "toggle", path: f.path })}
                  />
                  <div class="name">
                    <div class="n">
                      {f.name}
                      {i === 0 && <span class="keep-tag">suggested keep</span>}
                    </div>
                    <StartCutText class="p" text={f.path} />
                  </div>
                </label>
              ))}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
