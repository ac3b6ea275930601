// The duplicates page's state: one search per (folder, minimum size), pre-selection, the user's ticks
// and what a deletion leaves. Pure, so the view only draws and forwards.
import type { DeleteResult, DupGroup } from "../../lib/types";

/** The minimum-size choices, in the order the page lists them (1,024-based units). */
export const minSizeChoices = [
  { label: "100 KB+", bytes: 102_400 },
  { label: "1 MB+", bytes: 1_048_576 },
  { label: "10 MB+", bytes: 10_485_760 },
  { label: "100 MB+", bytes: 104_857_600 },
] as const;

export const defaultMinSize = 1_048_576;

/** What a search is run for. */
export interface SearchPair {
  rootPath: string;
  minSize: number;
}

export interface DupesState {
  /** Numbers the searches; only the current one's reports are applied. */
  search: number;
  pair: SearchPair;
  searching: boolean;
  progress: { done: number; total: number };
  /** In the order received (largest waste first), less what was deleted since. */
  groups: DupGroup[];
  /** Selected paths in the order they were added. */
  selected: ReadonlySet<string>;
}

export type DupesAction =
  | { type: "start"; search: number; pair: SearchPair }
  | { type: "progress"; search: number; done: number; total: number }
  | { type: "found"; search: number; groups: DupGroup[] }
  | { type: "failed"; search: number }
  | { type: "toggle"; path: string }
  | { type: "deleted"; requested: string[]; result: DeleteResult };

export function samePair(a: SearchPair, b: SearchPair): boolean {
  return a.rootPath === b.rootPath && a.minSize === b.minSize;
}

/** The state while the search for `pair` has not reported anything. */
export function searchingFor(pair: SearchPair, search = 0): DupesState {
  return { search, pair, searching: true, progress: { done: 0, total: 0 }, groups: [], selected: new Set() };
}

/** Every copy but the first of each group: the first is the suggested keep. */
export function preselect(groups: DupGroup[]): Set<string> {
  return new Set(groups.flatMap((g) => g.files.slice(1).map((f) => f.path)));
}

export function totalWaste(groups: DupGroup[]): number {
  return groups.reduce((sum, g) => sum + g.wasted, 0);
}

/** A group's size once for each of its selected copies. */
export function selectedBytes(groups: DupGroup[], selected: ReadonlySet<string>): number {
  let sum = 0;
  for (const g of groups) for (const f of g.files) if (selected.has(f.path)) sum += g.size;
  return sum;
}

/**
 * What is left after a delete command answered for `requested`: the paths it did not report as
 * failed are gone from their groups, a group left with fewer than two copies is dropped, and the
 * waste of the rest is counted again. Failed paths stay listed and selected.
 */
export function afterDeletion(
  groups: DupGroup[],
  selected: ReadonlySet<string>,
  requested: string[],
  result: DeleteResult,
): { groups: DupGroup[]; selected: Set<string> } {
  const failed = new Set(result.failed);
  const gone = new Set(requested.filter((p) => !failed.has(p)));
  const left = groups
    .map((g) => ({ ...g, files: g.files.filter((f) => !gone.has(f.path)) }))
    .filter((g) => g.files.length >= 2)
    .map((g) => ({ ...g, wasted: g.size * (g.files.length - 1) }));
  return { groups: left, selected: new Set([...selected].filter((p) => !gone.has(p))) };
}

export function dupesReducer(state: DupesState, action: DupesAction): DupesState {
  switch (action.type) {
    case "start":
      return searchingFor(action.pair, action.search);
    case "progress":
      if (action.search !== state.search) return state;
      return { ...state, progress: { done: action.done, total: action.total } };
    case "found":
      if (action.search !== state.search || !state.searching) return state;
      return { ...state, searching: false, groups: action.groups, selected: preselect(action.groups) };
    case "failed":
      if (action.search !== state.search || !state.searching) return state;
      return { ...state, searching: false, groups: [] };
    case "toggle": {
      const selected = new Set(state.selected);
      if (!selected.delete(action.path)) selected.add(action.path);
      return { ...state, selected };
    }
    case "deleted":
      // The files are gone whichever search is current: never show them again.
      return { ...state, ...afterDeletion(state.groups, state.selected, action.requested, action.result) };
  }
}
