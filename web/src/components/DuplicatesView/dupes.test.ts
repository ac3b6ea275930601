import { describe, expect, it } from "vitest";
import type { DupGroup } from "../../lib/types";
import { afterDeletion, dupesReducer, preselect, searchingFor, selectedBytes, totalWaste, type DupesState } from "./dupes";

const MB = 1024 * 1024;

function group(hash: string, size: number, ...names: string[]): DupGroup {
  return { hash, size, wasted: size * (names.length - 1), files: names.map((n) => ({ name: n, path: `/d/${n}` })) };
}

const three = () => group("a", 10 * MB, "a1", "a2", "a3");
const pair = () => group("b", 1 * MB, "b1", "b2");
const paths = (g: DupGroup[]) => g.map((x) => x.files.map((f) => f.name));

describe("pre-selection and totals", () => {
  it("selects every copy but the first of each group, in list order", () => {
    const groups = [three(), pair()];
    expect([...preselect(groups)]).toEqual(["/d/a2", "/d/a3", "/d/b2"]);
    expect(totalWaste(groups)).toBe(21 * MB);
    expect(selectedBytes(groups, preselect(groups))).toBe(21 * MB);
    expect(selectedBytes(groups, new Set(["/d/a1", "/d/b1", "/d/b2", "/d/elsewhere"]))).toBe(12 * MB);
  });
});

describe("after a deletion", () => {
  const cases: {
    name: string;
    requested: string[];
    failed: string[];
    groups: string[][];
    wasted: number[];
    selected: string[];
  }[] = [
    { name: "one extra copy", requested: ["/d/a2"], failed: [], groups: [["a1", "a3"], ["b1", "b2"]], wasted: [10 * MB, MB], selected: ["/d/a3", "/d/b2"] },
    { name: "every extra copy of a group", requested: ["/d/a2", "/d/a3"], failed: [], groups: [["b1", "b2"]], wasted: [MB], selected: ["/d/b2"] },
    { name: "the suggested keep, two copies left", requested: ["/d/a1"], failed: [], groups: [["a2", "a3"], ["b1", "b2"]], wasted: [10 * MB, MB], selected: ["/d/a2", "/d/a3", "/d/b2"] },
    { name: "every copy of a group", requested: ["/d/b1", "/d/b2"], failed: [], groups: [["a1", "a2", "a3"]], wasted: [20 * MB], selected: ["/d/a2", "/d/a3"] },
    { name: "one path failed", requested: ["/d/a2", "/d/a3", "/d/b2"], failed: ["/d/a3"], groups: [["a1", "a3"]], wasted: [10 * MB], selected: ["/d/a3"] },
    { name: "everything failed", requested: ["/d/a2"], failed: ["/d/a2"], groups: [["a1", "a2", "a3"], ["b1", "b2"]], wasted: [20 * MB, MB], selected: ["/d/a2", "/d/a3", "/d/b2"] },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const groups = [three(), pair()];
      const selected = new Set([...preselect(groups), ...c.requested.filter((p) => p.endsWith("1"))]);
      const left = afterDeletion(groups, selected, c.requested, { deleted: c.requested.length - c.failed.length, failed: c.failed });
      expect(paths(left.groups)).toEqual(c.groups);
      expect(left.groups.map((g) => g.wasted)).toEqual(c.wasted);
      expect([...left.selected].sort()).toEqual(c.selected);
    });
  }

  it("keeps the groups in their order and leaves the input untouched", () => {
    const groups = [pair(), three()];
    afterDeletion(groups, new Set(), ["/d/b2"], { deleted: 1, failed: [] });
    expect(paths(groups)).toEqual([["b1", "b2"], ["a1", "a2", "a3"]]);
  });
});

describe("search state", () => {
  const first = { rootPath: "/d", minSize: MB };
  const second = { rootPath: "/d", minSize: 10 * MB };
  const run = (state: DupesState, ...actions: Parameters<typeof dupesReducer>[1][]) => actions.reduce(dupesReducer, state);

  it("applies the current search's progress and result, pre-selected", () => {
    const s = run(
      searchingFor(first),
      { type: "start", search: 1, pair: first },
      { type: "progress", search: 1, done: 3, total: 10 },
    );
    expect(s).toMatchObject({ searching: true, progress: { done: 3, total: 10 } });
    const done = run(s, { type: "found", search: 1, groups: [three()] });
    expect(done.searching).toBe(false);
    expect(paths(done.groups)).toEqual([["a1", "a2", "a3"]]);
    expect([...done.selected]).toEqual(["/d/a2", "/d/a3"]);
  });

  it("a replaced search's reports are ignored; the new one starts from nothing", () => {
    const s = run(
      searchingFor(first),
      { type: "start", search: 1, pair: first },
      { type: "progress", search: 1, done: 5, total: 9 },
      { type: "start", search: 2, pair: second },
    );
    expect(s).toEqual(searchingFor(second, 2));
    expect(run(s, { type: "found", search: 1, groups: [three()] })).toBe(s);
    expect(run(s, { type: "failed", search: 1 })).toBe(s);
    expect(run(s, { type: "progress", search: 1, done: 9, total: 9 })).toBe(s);
    expect(run(s, { type: "found", search: 2, groups: [] })).toMatchObject({ searching: false, groups: [] });
  });

  it("a failed search ends the waiting with no groups", () => {
    const s = run(searchingFor(first), { type: "start", search: 1, pair: first }, { type: "failed", search: 1 });
    expect(s).toMatchObject({ searching: false, groups: [], selected: new Set() });
  });

  it("a tick adds a path at the end, a second one removes it", () => {
    const s = run(searchingFor(first), { type: "start", search: 1, pair: first }, { type: "found", search: 1, groups: [three()] });
    const ticked = run(s, { type: "toggle", path: "/d/a1" });
    expect([...ticked.selected]).toEqual(["/d/a2", "/d/a3", "/d/a1"]);
    expect([...run(ticked, { type: "toggle", path: "/d/a2" }).selected]).toEqual(["/d/a3", "/d/a1"]);
  });
});
