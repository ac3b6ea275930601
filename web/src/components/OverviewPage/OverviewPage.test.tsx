import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { setTransport, type Transport } from "../../lib/bridge";
import type { DiskUsage, FileAccess, QuickWin, ScanResult } from "../../lib/types";
import { fakeShell, type FakeShell } from "../../test/fakeShell";
import { scanFixture } from "../AppShell/fixture";
import { OverviewPage, type OverviewPageProps } from "./OverviewPage";

const GB = 1024 ** 3;
let shell: FakeShell;
let previous: Transport;
let access: FileAccess | "reject";

beforeEach(() => {
  access = { gated: false, fullDisk: true };
  shell = fakeShell({
    file_access: () => (access === "reject" ? Promise.reject("no") : access),
    open_file_access_settings: () => Promise.reject("Could not open System Settings."),
  });
  previous = setTransport(shell.transport);
});
afterEach(() => setTransport(previous));

const used = (pct: number): DiskUsage => ({ total: 100 * GB, free: (100 - pct) * GB });

function draw(extra: Partial<OverviewPageProps> = {}) {
  const props: OverviewPageProps = {
    drives: [],
    driveUsage: new Map(),
    result: null,
    removed: new Set(),
    onScanDrive: vi.fn(),
    onPick: vi.fn(),
    onOpenNode: vi.fn(),
    onOpenMap: vi.fn(),
    onReclaim: vi.fn(),
    onArchive: vi.fn(),
    onDuplicates: vi.fn(),
    onRefreshDrives: vi.fn(),
    ...extra,
  };
  const view = render(<OverviewPage {...props} />);
  return Object.assign(props, { unmount: view.unmount });
}
const volumeButtons = () => screen.getAllByTitle(/^Scan /).map((b) => [b.textContent, b.classList.contains("active")]);

describe("OverviewPage before a scan", () => {
  it("orders volumes fullest first, invites the fullest and lists the others", () => {
    const props = draw({
      drives: ["/", "/a", "/b", "/c"],
      driveUsage: new Map([["/", used(40)], ["/a", used(92)], ["/b", used(80)], ["/c", null]]),
    });
    expect(volumeButtons()).toEqual([
      ["/a 92%", true],
      ["/b 80%", false],
      ["/ 40%", false],
      ["/c removable", false],
    ]);
    expect(screen.getByRole("heading").textContent).toBe("/a is 92% full");
    expect(screen.getByText("92.0 GB").parentElement?.textContent).toBe("92.0 GB used");
    const others = [...document.querySelectorAll(".ov-other")].map((o) => o.textContent);
    expect(others).toEqual(["/b 80% full", "/ 40% full", "/c removable"]);
    fireEvent.click(screen.getByRole("button", { name: "Scan /a" }));
    expect(props.onScanDrive).toHaveBeenCalledWith("/a");
    fireEvent.click(screen.getByRole("button", { name: "or choose a folder" }));
    expect(props.onPick).toHaveBeenCalled();
  });

  it("invites an unmeasured volume without a bar, and shows the no-volume state", () => {
    const { unmount } = draw({ drives: ["/x"] });
    expect(screen.getByRole("heading").textContent).toBe("Ready to scan /x");
    expect(document.querySelector(".ov-invite-bar")).toBeNull();
    unmount();
    const props = draw();
    expect(screen.getByRole("heading").textContent).toBe("No volumes found");
    fireEvent.click(screen.getByRole("button", { name: "try again" }));
    expect(props.onRefreshDrives).toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Refresh volumes" })).toBeTruthy();
  });

  it("shows the Full Disk Access banner only when reading is restricted, and hides it after a good re-check", async () => {
    access = { gated: true, fullDisk: false };
    draw();
    await screen.findByText("Full Disk Access");
    expect(document.querySelector(".ov-fda")?.textContent).toContain("a whole-volume scan will miss most");
    fireEvent.click(screen.getByRole("button", { name: "Open Settings" }));
    access = { gated: true, fullDisk: true };
    fireEvent.click(screen.getByRole("button", { name: "Re-check" }));
    await waitFor(() => expect(document.querySelector(".ov-fda")).toBeNull());
  });

  it("keeps the banner hidden when the check fails", async () => {
    access = "reject";
    draw();
    await waitFor(() => expect(shell.calls.some((c) => c.cmd === "file_access")).toBe(true));
    await new Promise((r) => setTimeout(r, 0));
    expect(document.querySelector(".ov-fda")).toBeNull();
  });
});

describe("OverviewPage with a result", () => {
  it("answers how much can be freed, by finding, and opens a tile in the map", () => {
    const result = scanFixture("/");
    const props = draw({
      drives: ["/", "/data"],
      driveUsage: new Map([["/", used(95)], ["/data", used(99)]]),
      result,
      removed: new Set(["/backup.zip"]),
    });
    // A scan of "/" marks "/", and the nearly-full block describes it.
    expect(volumeButtons()).toEqual([
      ["/data 99%", false],
      ["/ 95%", true],
    ]);
    expect(document.querySelector(".ov-nearly-full")?.textContent).toBe("Disk nearly full5.00 GB free of 100 GB");
    expect(document.querySelector(".ov-stamp")?.textContent).toBe("7 files · 954 MB scanned");
    expect(document.querySelector(".ov-freeable")?.textContent).toBe("219 MB");
    expect(document.querySelector(".ov-across")?.textContent).toBe(
      "Across 2 findings on /. Nothing is removed until you choose it.",
    );
    expect(screen.getByRole("button", { name: "Free up 28.6 MB safely" })).toBeTruthy();
    const rows = [...document.querySelectorAll(".ov-row")].map((r) => r.textContent);
    expect(rows).toEqual([
      "Old downloadsInstallers and archives you kept but have not opened since191 MBCheck",
      "Temporary and cache filesApps and browsers rebuild these on their own28.6 MBSafe",
      "Duplicate filesIdentical copies of files you already keepScanSafe",
      "Archive to DriveMove files off this computer and keep them reachableOpenArchive",
    ]);
    expect(document.querySelector(".ov-panel-foot")?.textContent).toBe("28.6 MB needs no decisionReview and free up");
    // Removed items are missing from the small map; the totals keep their scanned values.
    expect(document.querySelector('[data-path="/backup.zip"]')).toBeNull();
    fireEvent.click(document.querySelector('[data-path="/Movies"]') as Element);
    expect(props.onOpenNode).toHaveBeenCalledWith(result.root.children?.[0]);
    fireEvent.click(document.querySelector('[data-path=""]') as Element);
    expect(props.onOpenNode).toHaveBeenCalledTimes(2);
    expect([...document.querySelectorAll(".ov-legend-item")].map((l) => l.textContent)).toEqual([
      "Video",
      "Archives",
      "PDF",
      "Other",
    ]);
  });

  it("counts a file in several buckets once in the freeable and the safe total", () => {
    const MB = 1_000_000;
    const bucket = (key: string, size: number) => ({ key, size, count: 1, files: [] }) as unknown as QuickWin;
    const result: ScanResult = {
      ...scanFixture("/data/photos"),
      quickWins: [bucket("downloads", 200 * MB), bucket("tempCache", 30 * MB), bucket("devCaches", 20 * MB)],
      quickWinCombos: [
        { keys: ["downloads"], size: 180 * MB, count: 1 },
        { keys: ["tempCache", "downloads"], size: 20 * MB, count: 1 },
        { keys: ["tempCache", "devCaches"], size: 10 * MB, count: 1 },
        { keys: ["devCaches"], size: 10 * MB, count: 1 },
      ],
    };
    draw({ result });
    // 220 MB and 40 MB, where the bucket sizes add up to 250 MB and 50 MB.
    expect(document.querySelector(".ov-freeable")?.textContent).toBe("210 MB");
    expect(screen.getByRole("button", { name: "Free up 38.1 MB safely" })).toBeTruthy();
    expect(document.querySelector(".ov-panel-foot")?.textContent).toBe("38.1 MB needs no decisionReview and free up");
  });

  it("never claims more than the scanned size from a result without the combinations", () => {
    const result: ScanResult = { ...scanFixture("/data/photos"), totalSize: 100_000_000 };
    draw({ result });
    expect(document.querySelector(".ov-freeable")?.textContent).toBe("95.4 MB");
  });

  it("without quick wins shows 0 B, no Free up button and the look-first footer", () => {
    const result: ScanResult = { ...scanFixture("/data/photos"), quickWins: [] };
    draw({ drives: ["/", "/data"], driveUsage: new Map([["/", used(95)], ["/data", used(20)]]), result });
    expect(document.querySelector(".ov-freeable")?.textContent).toBe("0 B");
    expect(document.querySelector(".ov-across")?.textContent).toBe(
      "Across 0 findings on photos. Nothing is removed until you choose it.",
    );
    expect(screen.queryByRole("button", { name: /^Free up/ })).toBeNull();
    expect(document.querySelector(".ov-panel-foot")?.textContent).toContain("Every finding here is worth a look first");
    expect(document.querySelectorAll(".ov-row")).toHaveLength(2);
    // A folder scan marks the fullest volume, which is nearly full.
    expect(volumeButtons()[0]).toEqual(["/ 95%", true]);
    expect(document.querySelector(".ov-nearly-full")).not.toBeNull();
  });
});
