// A rehearsal of the storage map page, drawn once off screen and removed in the same task. In the
// window, most of that page's first drawing after a large scan went to loading the fonts, style
// rules and code it uses for the first time; doing that once while the page is idle leaves the
// real drawing only the result to lay out and paint. No other code ever sees its elements, and a
// failure inside it is dropped: it never affects the page.
import { render } from "preact";
import type { ScanNode, ScanResult } from "../../lib/types";
import { ExplorerView } from "../ExplorerView/ExplorerView";

const day = 86_400;

function sampleResult(now: number): ScanResult {
  const file = (name: string, size: number, category: ScanNode["category"]): ScanNode => ({
    name,
    path: `/sample/${name}`,
    size,
    files: 1,
    modified: now - 40 * day,
    category,
  });
  const folder: ScanNode = {
    name: "Folder",
    path: "/sample/Folder",
    size: 6_000_000,
    files: 2,
    modified: now - day,
    children: [file("a.mp4", 4_000_000, "video"), file("b.pdf", 2_000_000, "pdf")],
  };
  const root: ScanNode = {
    name: "sample",
    path: "/sample",
    size: 10_000_000,
    files: 5,
    modified: now - day,
    children: [folder, file("c.zip", 3_000_000, "archive"), { name: "2 smaller items", path: "", size: 1_000_000, files: 2, category: "other" }],
  };
  return {
    root,
    totalSize: root.size,
    totalFiles: root.files,
    byCategory: { video: { size: 4_000_000, count: 1 }, archive: { size: 3_000_000, count: 1 } },
    biggest: [{ name: "a.mp4", path: "/sample/Folder/a.mp4", size: 4_000_000, category: "video" }],
    biggestFolders: [{ name: "Folder", path: "/sample/Folder", size: 6_000_000, files: 2 }],
    byExtension: [{ ext: "mp4", size: 4_000_000, count: 1 }],
    byAge: [
      { key: "month", size: 1_000_000, count: 1 },
      { key: "halfYear", size: 9_000_000, count: 4 },
      { key: "year", size: 0, count: 0 },
      { key: "twoYears", size: 0, count: 0 },
      { key: "older", size: 0, count: 0 },
    ],
    quickWins: [
      { key: "tempCache", size: 1_000_000, count: 1, files: [{ name: "t", path: "/sample/t", size: 1_000_000, modified: null }] },
      { key: "largeMedia", size: 4_000_000, count: 1, files: [{ name: "a.mp4", path: "/sample/Folder/a.mp4", size: 4_000_000, modified: now - 40 * day }] },
    ],
  };
}

const nothing = () => undefined;

/** Lays out the storage map page for a small sample result off screen, then removes it. */
export function rehearseResultViews(host: HTMLElement = document.body): void {
  const stage = document.createElement("div");
  stage.className = "view-rehearsal";
  stage.setAttribute("aria-hidden", "true");
  stage.inert = true;
  host.appendChild(stage);
  try {
    const result = sampleResult(Math.floor(Date.now() / 1000));
    render(
      <ExplorerView
        result={result}
        path={[result.root]}
        view="map"
        disk={{ total: 100_000_000, free: 40_000_000 }}
        removed={new Set()}
        archiveStatus={new Map()}
        onRemoved={nothing}
        requestDelete={nothing}
        onDrill={nothing}
        onCrumb={nothing}
        onRefresh={nothing}
        onScanAnother={nothing}
        onFindDupes={nothing}
        onArchive={nothing}
      />,
      stage,
    );
    // Layout is what loads the fonts.
    void stage.offsetHeight;
  } catch {
    // A rehearsal that fails only leaves the first drawing slower.
  } finally {
    try {
      render(null, stage);
    } finally {
      stage.remove();
    }
  }
}
