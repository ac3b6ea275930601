import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import type { ScanNode } from "../../lib/types";
import { FileListView } from "./FileListView";
import type { ListFilters, ListSort } from "./rows";

const NOW = Math.floor(Date.now() / 1000);
const node: ScanNode = {
  name: "root",
  path: "/r",
  size: 3000,
  files: 4,
  children: [
    { name: "Folder", path: "/r/Folder", size: 1000, files: 2, modified: NOW - 40 * 86400, children: [] },
    { name: "b.mp4", path: "/r/b.mp4", size: 1000, files: 1, modified: NOW - 3600, category: "video" },
    { name: "c.txt", path: "/r/c.txt", size: 500, files: 1, category: "document" },
    { name: "2 smaller items", path: "", size: 10, files: 2, category: "other" },
  ],
};
const any: ListFilters = { minSize: 0, minAgeDays: 0, type: "all" };

function List(props: { parentSize?: number; removed?: Set<string>; onDrill?: (n: ScanNode) => void; sort?: ListSort }) {
  const [selected, setSelected] = useState<string | null>(null);
  return (
    <FileListView
      node={node}
      parentSize={props.parentSize ?? 3000}
      removed={props.removed ?? new Set()}
      filters={any}
      sort={props.sort ?? { key: "size", dir: "desc" }}
      selectedPath={selected}
      onSort={() => undefined}
      onDrill={props.onDrill ?? (() => undefined)}
      onSelect={(n) => setSelected(n.path)}
      onContext={() => undefined}
    />
  );
}

const options = () => screen.getAllByRole("option");
const headers = () => [...document.querySelectorAll(".fl-hcell")].map((h) => h.textContent);

describe("FileListView", () => {
  it("draws the default columns, writes both settings at once and shows each cell", () => {
    render(<List />);
    expect(headers()).toEqual(["Name", "Size ↓", "% of folder", "Files", "Modified"]);
    expect(localStorage.getItem("sm.fl.widths")).toBe('{"name":360,"size":96,"pct":140,"files":88,"mod":104}');
    expect(localStorage.getItem("sm.fl.order")).toBe('["name","size","pct","files","mod"]');
    const first = options()[0] as HTMLElement;
    expect([...first.querySelectorAll(".fl-cell")].map((c) => c.textContent)).toEqual([
      "📁 Folder›",
      "1000 B",
      "33%",
      "2",
      "1mo ago",
    ]);
    expect(options()[2]?.textContent).toContain("—");
    expect(screen.getByTitle("Open Folder")).toBeTruthy();
    expect(screen.getByTitle("/r/b.mp4")).toBeTruthy();
    // The grouping node has no path: its tooltip is its name.
    expect(screen.getByTitle("2 smaller items")).toBeTruthy();
  });

  it("reads 0% against an empty parent and leaves removed children out", () => {
    render(<List parentSize={0} removed={new Set(["/r/b.mp4"])} />);
    expect(options().map((o) => o.querySelector(".fl-pct-text")?.textContent)).toEqual(["0%", "0%", "0%"]);
    expect(screen.queryByText("b.mp4")).toBeNull();
  });

  it("moves the selection with the arrow keys, Home and End, and drills with Enter on a folder", () => {
    const onDrill = vi.fn();
    render(<List onDrill={onDrill} />);
    const rows = options();
    expect(rows.map((r) => r.tabIndex)).toEqual([0, -1, -1, -1]);
    rows[0]?.focus();
    fireEvent.keyDown(rows[0] as HTMLElement, { key: "ArrowDown" });
    expect(document.activeElement).toBe(options()[1]);
    expect(options()[1]?.getAttribute("aria-selected")).toBe("true");
    expect(options().map((r) => r.tabIndex)).toEqual([-1, 0, -1, -1]);
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "End" });
    expect(document.activeElement).toBe(options()[3]);
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "ArrowDown" });
    expect(document.activeElement).toBe(options()[3]);
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "Home" });
    expect(document.activeElement).toBe(options()[0]);
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "ArrowUp" });
    expect(document.activeElement).toBe(options()[0]);
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "Enter" });
    expect(onDrill).toHaveBeenCalledWith(node.children?.[0]);
    // The folder button drills without selecting the row.
    fireEvent.click(screen.getByTitle("Open Folder"));
    expect(onDrill).toHaveBeenCalledTimes(2);
  });

  it("drills one level per double click, on a folder's name or anywhere on its row", async () => {
    // Folders two deep, each the largest entry of its parent, so the opened folder's first row lies
    // right under the pointer when the rest of the double click arrives.
    const leaf: ScanNode = { name: "Gamma", path: "/r/A/B/G", size: 50, files: 1, children: [] };
    const b: ScanNode = { name: "Beta", path: "/r/A/B", size: 100, files: 1, children: [leaf] };
    const a: ScanNode = { name: "Alpha", path: "/r/A", size: 200, files: 1, children: [b] };
    const top: ScanNode = { name: "root", path: "/r", size: 200, files: 1, children: [a] };
    const drilled: string[] = [];
    function Host() {
      const [trail, setTrail] = useState<ScanNode[]>([top]);
      const current = trail[trail.length - 1] as ScanNode;
      return (
        <FileListView
          node={current}
          parentSize={current.size}
          removed={new Set()}
          filters={any}
          sort={{ key: "size", dir: "desc" }}
          selectedPath={null}
          onSort={() => undefined}
          onDrill={(n) => {
            drilled.push(n.name);
            setTrail((t) => [...t, n]);
          }}
          onSelect={() => undefined}
          onContext={() => undefined}
        />
      );
    }
    render(<Host />);
    // What a double click delivers: two clicks counting up, then the double click, each on whatever
    // lies under the pointer at that moment.
    const doubleClick = async (target: () => Element) => {
      await act(() => void fireEvent.click(target(), { detail: 1 }));
      await act(() => void fireEvent.click(target(), { detail: 2 }));
      await act(() => void fireEvent.dblClick(target(), { detail: 2 }));
    };
    const firstName = () => document.querySelector(".fl-open") as Element;
    const firstRowSize = () => options()[0]?.querySelectorAll(".fl-cell")[1] as Element;

    await doubleClick(firstName);
    expect(drilled).toEqual(["Alpha"]);
    await doubleClick(firstRowSize);
    expect(drilled).toEqual(["Alpha", "Beta"]);
  });

  it("resizes from the handle down to the minimum and back, without sorting, and restores the cursor", () => {
    const onSort = vi.fn();
    render(
      <FileListView
        node={node}
        parentSize={3000}
        removed={new Set()}
        filters={any}
        sort={{ key: "size", dir: "desc" }}
        selectedPath={null}
        onSort={onSort}
        onDrill={() => undefined}
        onSelect={() => undefined}
        onContext={() => undefined}
      />,
    );
    const handle = document.querySelector('[data-col="size"] .fl-resize') as HTMLElement;
    fireEvent.mouseDown(handle, { clientX: 600 });
    expect(document.body.style.cursor).toBe("col-resize");
    fireEvent.mouseMove(window, { clientX: 100 });
    expect(JSON.parse(localStorage.getItem("sm.fl.widths") ?? "{}").size).toBe(70);
    fireEvent.mouseMove(window, { clientX: 700 });
    expect(JSON.parse(localStorage.getItem("sm.fl.widths") ?? "{}").size).toBe(196);
    fireEvent.mouseUp(window);
    fireEvent.click(handle);
    expect(onSort).not.toHaveBeenCalled();
    expect(document.body.style.cursor).toBe("");
    fireEvent.mouseMove(window, { clientX: 900 });
    expect(JSON.parse(localStorage.getItem("sm.fl.widths") ?? "{}").size).toBe(196);
  });

  it("reorders columns by dragging a header onto another and keeps the order", () => {
    const { unmount } = render(<List />);
    const cell = (k: string) => document.querySelector(`[data-col="${k}"]`) as HTMLElement;
    fireEvent.dragStart(cell("name"));
    fireEvent.dragOver(cell("files"));
    fireEvent.drop(cell("files"));
    fireEvent.dragEnd(cell("name"));
    expect(headers()).toEqual(["Size ↓", "% of folder", "Files", "Name", "Modified"]);
    unmount();
    render(<List />);
    expect(headers()).toEqual(["Size ↓", "% of folder", "Files", "Name", "Modified"]);
  });

  it("restores the page's cursor when it goes away during a resize", () => {
    const { unmount } = render(<List />);
    fireEvent.mouseDown(document.querySelector('[data-col="mod"] .fl-resize') as HTMLElement, { clientX: 10 });
    unmount();
    expect(document.body.style.cursor).toBe("");
    expect(document.body.style.userSelect).toBe("");
  });
});
