// A small scan result for the view tests: a root with folders, files, and a grouping node.
import type { QuickWin, ScanNode, ScanResult } from "../../lib/types";

const NOW = Math.floor(Date.now() / 1000);
const DAY = 86_400;

export function fileNode(dir: string, name: string, size: number, category: ScanNode["category"], ageDays = 10): ScanNode {
  return { name, path: `${dir}/${name}`, size, files: 1, modified: NOW - ageDays * DAY, category };
}

export function scanFixture(root = "/data/photos"): ScanResult {
  const movies: ScanNode = {
    name: "Movies",
    path: `${root}/Movies`,
    size: 600_000_000,
    files: 2,
    modified: NOW - 40 * DAY,
    children: [
      fileNode(`${root}/Movies`, "holiday.mp4", 400_000_000, "video", 400),
      fileNode(`${root}/Movies`, "trailer.mov", 200_000_000, "video", 800),
    ],
  };
  const docs: ScanNode = {
    name: "Docs",
    path: `${root}/Docs`,
    size: 150_000_000,
    files: 1,
    modified: NOW - 5 * DAY,
    children: [fileNode(`${root}/Docs`, "report.pdf", 150_000_000, "pdf", 5)],
  };
  const big = fileNode(root, "backup.zip", 200_000_000, "archive", 100);
  const grouping: ScanNode = { name: "3 smaller items", path: "", size: 50_000_000, files: 3, category: "other" };
  const rootNode: ScanNode = {
    name: root.split("/").pop() ?? root,
    path: root,
    size: 1_000_000_000,
    files: 7,
    modified: NOW - DAY,
    children: [movies, big, docs, grouping],
  };
  const tempCache: QuickWin = {
    key: "tempCache",
    size: 30_000_000,
    count: 3,
    files: [
      { name: "a.tmp", path: `${root}/cache/a.tmp`, size: 20_000_000, modified: NOW - 3 * DAY },
      { name: "b.tmp", path: `${root}/cache/b.tmp`, size: 10_000_000, modified: null },
    ],
  };
  const downloads: QuickWin = {
    key: "downloads",
    size: 200_000_000,
    count: 1,
    files: [{ name: "backup.zip", path: `${root}/backup.zip`, size: 200_000_000, modified: NOW - 100 * DAY }],
  };
  return {
    root: rootNode,
    totalSize: 1_000_000_000,
    totalFiles: 7,
    byCategory: {
      video: { size: 600_000_000, count: 2 },
      archive: { size: 200_000_000, count: 1 },
      pdf: { size: 150_000_000, count: 1 },
      other: { size: 50_000_000, count: 3 },
    },
    biggest: [
      { name: "holiday.mp4", path: `${root}/Movies/holiday.mp4`, size: 400_000_000, category: "video" },
      { name: "trailer.mov", path: `${root}/Movies/trailer.mov`, size: 200_000_000, category: "video" },
      { name: "backup.zip", path: `${root}/backup.zip`, size: 200_000_000, category: "archive" },
    ],
    biggestFolders: [
      { name: root.split("/").pop() ?? root, path: root, size: 1_000_000_000, files: 7 },
      { name: "Movies", path: `${root}/Movies`, size: 600_000_000, files: 2 },
    ],
    byExtension: [
      { ext: "mp4", size: 400_000_000, count: 1 },
      { ext: "zip", size: 200_000_000, count: 1 },
    ],
    byAge: [
      { key: "month", size: 150_000_000, count: 1 },
      { key: "halfYear", size: 200_000_000, count: 1 },
      { key: "year", size: 0, count: 0 },
      { key: "twoYears", size: 400_000_000, count: 1 },
      { key: "older", size: 200_000_000, count: 1 },
    ],
    quickWins: [downloads, tempCache],
  };
}
