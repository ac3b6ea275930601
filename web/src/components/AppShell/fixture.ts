// A small scan result for the view tests: a root with folders, files, and a grouping node.
import type { QuickWin, ScanNode, ScanResult } from "../../lib/types";

const NOW = Math.floor(Date.now() / 1000);
const DAY = 86_400;

export function fileNode(dir: string, name: string, size: number, category: ScanNode["category"], ageDays = 10): ScanNode {
  return { name, path: `${dir}/${name}`, size, files: 1, modified: NOW - ageDays * DAY, category };
}

// A folder's name is its last path component, or the whole path when it has none ("/").
const nameOf = (path: string): string => path.split("/").pop() || path;

export function scanFixture(root = "/data/photos"): ScanResult {
  // Paths below "/" do not double the slash.
  const dir = root === "/" ? "" : root;
  const movies: ScanNode = {
    name: "Movies",
    path: `${dir}/Movies`,
    size: 600_000_000,
    files: 2,
    modified: NOW - 40 * DAY,
    children: [
      fileNode(`${dir}/Movies`, "holiday.mp4", 400_000_000, "video", 400),
      fileNode(`${dir}/Movies`, "trailer.mov", 200_000_000, "video", 800),
    ],
  };
  const docs: ScanNode = {
    name: "Docs",
    path: `${dir}/Docs`,
    size: 150_000_000,
    files: 1,
    modified: NOW - 5 * DAY,
    children: [fileNode(`${dir}/Docs`, "report.pdf", 150_000_000, "pdf", 5)],
  };
  const big = fileNode(dir, "backup.zip", 200_000_000, "archive", 100);
  const grouping: ScanNode = { name: "3 smaller items", path: "", size: 50_000_000, files: 3, category: "other" };
  const rootNode: ScanNode = {
    name: nameOf(root),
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
      { name: "a.tmp", path: `${dir}/cache/a.tmp`, size: 20_000_000, modified: NOW - 3 * DAY },
      { name: "b.tmp", path: `${dir}/cache/b.tmp`, size: 10_000_000, modified: null },
    ],
  };
  const downloads: QuickWin = {
    key: "downloads",
    size: 200_000_000,
    count: 1,
    files: [{ name: "backup.zip", path: `${dir}/backup.zip`, size: 200_000_000, modified: NOW - 100 * DAY }],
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
      { name: "holiday.mp4", path: `${dir}/Movies/holiday.mp4`, size: 400_000_000, category: "video" },
      { name: "trailer.mov", path: `${dir}/Movies/trailer.mov`, size: 200_000_000, category: "video" },
      { name: "backup.zip", path: `${dir}/backup.zip`, size: 200_000_000, category: "archive" },
    ],
    biggestFolders: [
      { name: nameOf(root), path: root, size: 1_000_000_000, files: 7 },
      { name: "Movies", path: `${dir}/Movies`, size: 600_000_000, files: 2 },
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
