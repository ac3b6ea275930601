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

  it("offers only a disabled entry in the grouping node's menu", () => {
    render(<Host result={scanFixture()} view="map" />);
    fireEvent.contextMenu(tile(""), { clientX: 5, clientY: 6 });
    const menu = screen.getByRole("menu");
    expect(within(menu).getAllByRole("menuitem").map((m) => [m.textContent, (m as HTMLButtonElement).disabled])).toEqual([
      ["Grouped smaller items", true],
    ]);
    fireEvent.click(document.querySelector(".ex-menu-layer") as Element);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.contextMenu(tile("/data/photos/backup.zip"));
    expect(within(screen.getByRole("menu")).getAllByRole("menuitem").map((m) => m.textContent)).toEqual([
      "Archive to Drive",
      "Show in Files",
      "Move to Trash",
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
