import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen, within } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { setTransport, type Transport } from "../../lib/bridge";
import type { DiskUsage, ScanNode, ScanResult } from "../../lib/types";
import { fakeShell } from "../../test/fakeShell";
import { scanFixture } from "../AppShell/fixture";
import { ExplorerView } from "./ExplorerView";
import { scanShareText } from "./inspect";

let previous: Transport;
beforeEach(() => {
  previous = setTransport(fakeShell({ reveal: () => Promise.reject("no") }).transport);
});
afterEach(() => setTransport(previous));

function Host({ result, view, disk = null, start }: { result: ScanResult; view: "map" | "list"; disk?: DiskUsage | null; start?: ScanNode[] }) {
  const [path, setPath] = useState<ScanNode[]>(start ?? [result.root]);
  return (
    <ExplorerView
      result={result}
      path={path}
      view={view}
      disk={disk}
      removed={new Set()}
      archiveStatus={new Map([["/data/photos/Movies/holiday.mp4", "busy"]])}
      onRemoved={() => undefined}
      requestDelete={() => undefined}
      onDrill={(n) => setPath((p) => [...p, n])}
      onCrumb={(i) => setPath((p) => p.slice(0, i + 1))}
      onRefresh={() => undefined}
      onScanAnother={() => undefined}
      onFindDupes={() => undefined}
      onArchive={() => undefined}
    />
  );
}

const crumbs = () => (document.querySelector(".ex-crumbs") as HTMLElement).textContent;
const tile = (path: string) => document.querySelector(`[data-path="${path}"]`) as Element;
const inspector = () => document.querySelector(".ex-inspector") as HTMLElement;

const pathlessNames = ["3 smaller items", "2 items beyond the path limit"];

// The fixture with a node for paths beyond the limit, ranked by size among the root's children
// next to the grouping node.
function withFolded(): ScanResult {
  const result = scanFixture();
  const folded: ScanNode = { name: "2 items beyond the path limit", path: "", size: 80_000_000, files: 2, category: "other" };
  const children = [...(result.root.children ?? [])];
  children.splice(3, 0, folded);
  const root = { ...result.root, size: result.root.size + folded.size, files: result.root.files + folded.files, children };
  return { ...result, root, totalSize: root.size, totalFiles: root.files };
}

describe("ExplorerView", () => {
  it("summarises the scan, and the volume only when it is measured", () => {
    const result = scanFixture();
    const { unmount } = render(<Host result={result} view="map" />);
    const labels = () => [...document.querySelectorAll(".ex-figure-label")].map((l) => l.textContent);
    expect(labels()).toEqual(["Scanned size", "Files"]);
    unmount();
    render(<Host result={result} view="map" disk={{ total: 1024 ** 4, free: 1024 ** 3 }} />);
    expect(labels()).toEqual(["Scanned size", "Files", "Disk size", "Used", "Free"]);
    expect(screen.getByText("1023 GB")).toBeTruthy();
  });

  it("drills by double click, goes up one level and back to the root by crumb; the selection stays", () => {
    const result = scanFixture();
    render(<Host result={result} view="map" />);
    expect(crumbs()).toBe("photos");
    fireEvent.click(tile("/data/photos/Movies"));
    fireEvent.dblClick(tile("/data/photos/Movies"));
    expect(crumbs()).toBe("↑photos/Movies");
    // The folder selected before the drill is now the current one: only "Show".
    expect(within(inspector()).getAllByRole("button").map((b) => b.textContent)).toEqual(["Show"]);
    fireEvent.click(tile("/data/photos/Movies/holiday.mp4"));
    expect(within(inspector()).getAllByRole("button").map((b) => b.textContent)).toEqual([" Archiving…", "Show", "Delete"]);
    fireEvent.click(screen.getByTitle("Up one level"));
    expect(crumbs()).toBe("photos");
    // A selected file keeps being inspected in another folder.
    expect(inspector().textContent).toContain("holiday.mp4");
  });

  it("inspects a folder: share, counts, age and its largest children", () => {
    render(<Host result={scanFixture()} view="map" />);
    fireEvent.click(tile("/data/photos/Movies"));
    const text = inspector().textContent ?? "";
    expect(text).toContain("572 MB · 60% of scan");
    expect(text).toContain("2 items · modified 1 month ago");
    expect(screen.getByRole("img", { name: "60% of scan" })).toBeTruthy();
    expect([...inspector().querySelectorAll(".ex-i-child-name")].map((n) => n.textContent)).toEqual([
      "holiday.mp4",
      "trailer.mov",
    ]);
    expect(within(inspector()).getAllByRole("button").map((b) => b.textContent)).toEqual(["Archive to Drive", "Show", "Delete"]);
  });

  it.each([
    [0.5, "0.50"],
    [0.004, "0.00"],
    [12.4, "12"],
    [12.5, "13"],
  ])("writes a share of %d as %s", (share, want) => {
    expect(scanShareText(share)).toBe(want);
  });

  it.each(["map", "list"] as const)(
    "in the %s view draws both path-less nodes and gives each only its own disabled menu entry",
    (view) => {
      render(<Host result={withFolded()} view={view} />);
      const pathless =
        view === "map"
          ? [...document.querySelectorAll('[data-path=""]')]
          : screen.getAllByRole("option").filter((o) => pathlessNames.includes(o.querySelector(".fl-name")?.textContent ?? ""));
      expect(pathless).toHaveLength(2);
      const seen = pathless.map((el) => {
        fireEvent.contextMenu(el, { clientX: 5, clientY: 6 });
        const entries = within(screen.getByRole("menu"))
          .getAllByRole("menuitem")
          .map((m) => [m.textContent, (m as HTMLButtonElement).disabled]);
        fireEvent.click(document.querySelector(".ex-menu-layer") as Element);
        expect(screen.queryByRole("menu")).toBeNull();
        // Neither selected as a path nor opened, and (in the map) inspected without any action.
        fireEvent.click(el);
        fireEvent.dblClick(el);
        fireEvent.keyDown(el, { key: "Enter" });
        expect(crumbs()).toBe("photos");
        expect(document.querySelector('.ex-main [aria-selected="true"], .ex-main [stroke="var(--tile-hover)"]')).toBeNull();
        if (view === "list") return [el.querySelector(".fl-name")?.textContent, entries];
        expect(within(inspector()).queryAllByRole("button")).toEqual([]);
        return [inspector().querySelector(".ex-i-name")?.textContent, entries];
      });
      expect(seen.sort()).toEqual([
        ["2 items beyond the path limit", [["Paths too long to name", true]]],
        ["3 smaller items", [["Grouped smaller items", true]]],
      ]);
      const row = view === "map" ? tile("/data/photos/backup.zip") : screen.getByText("backup.zip");
      fireEvent.contextMenu(row);
      expect(within(screen.getByRole("menu")).getAllByRole("menuitem").map((m) => m.textContent)).toEqual([
        "Archive to Drive",
        "Show in Files",
        "Move to Trash",
      ]);
    },
  );

  it("leaves path-less nodes out of the largest children of the inspected folder", () => {
    render(<Host result={withFolded()} view="map" />);
    expect([...inspector().querySelectorAll(".ex-i-child-name")].map((n) => n.textContent)).toEqual([
      "Movies",
      "backup.zip",
      "Docs",
    ]);
  });

  it("in the list view sorts by the headers and filters by type, listing only categories with bytes", () => {
    render(<Host result={scanFixture()} view="list" />);
    expect(document.querySelector(".ex-inspector")).toBeNull();
    const names = () => within(screen.getByRole("listbox")).getAllByRole("option").map((o) => o.querySelector(".fl-name")?.textContent);
    expect(names()).toEqual(["📁 Movies›", "backup.zip", "📁 Docs›", "3 smaller items"]);
    fireEvent.click(screen.getByRole("button", { name: "Size ↓" }));
    expect(screen.getByRole("button", { name: "Size ↑" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Name" }));
    expect(names()).toEqual(["3 smaller items", "backup.zip", "📁 Docs›", "📁 Movies›"]);
    fireEvent.click(screen.getByRole("button", { name: "Files" }));
    expect(screen.getByRole("button", { name: "Files ↓" })).toBeTruthy();

    const type = screen.getByRole("combobox", { name: "Type" }) as HTMLSelectElement;
    expect([...type.options].map((o) => o.textContent)).toEqual(["All types", "Video", "Archives", "PDF", "Other"]);
    fireEvent.change(type, { target: { value: "video" } });
    expect(screen.getByText("Nothing here matches these filters.")).toBeTruthy();
    fireEvent.change(type, { target: { value: "archive" } });
    expect(names()).toEqual(["backup.zip"]);
  });

  it("shows a file opened from the overview as an empty folder with only Show", () => {
    const result = scanFixture();
    const file = result.root.children?.[1] as ScanNode;
    const { unmount } = render(<Host result={result} view="map" start={[result.root, file]} />);
    expect(screen.getByText("This folder is empty, or everything in it was removed.")).toBeTruthy();
    expect(within(inspector()).getAllByRole("button").map((b) => b.textContent)).toEqual(["Show"]);
    unmount();
    render(<Host result={result} view="list" start={[result.root, file]} />);
    expect(screen.getByText("Nothing here matches these filters.")).toBeTruthy();
  });
});
