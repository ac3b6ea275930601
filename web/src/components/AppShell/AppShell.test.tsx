import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { setTransport, type Transport } from "../../lib/bridge";
import { handlerCount } from "../../lib/events";
import type { DeleteResult, ScanResult } from "../../lib/types";
import { deferred, fakeShell, type FakeShell } from "../../test/fakeShell";
import { AppShell } from "./AppShell";
import { useToast } from "./useToast";
import { scanFixture } from "./fixture";

let shell: FakeShell;
let previous: Transport;
let scanReply: ReturnType<typeof deferred<ScanResult>>;
let picked: unknown;
let trashReply: (paths: string[]) => DeleteResult | Promise<DeleteResult>;

const GB = 1024 ** 3;

function startShell(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  scanReply = deferred<ScanResult>();
  picked = "/data/photos";
  trashReply = (paths) => ({ deleted: paths.length, failed: [] });
  shell = fakeShell({
    "plugin:app|version": () => "1.1.3",
    "plugin:webview|set_webview_zoom": () => null,
    list_drives: () => ["/", "/data"],
    disk_usage: ({ path }) => (path === "/data" ? { total: 100 * GB, free: 8 * GB } : { total: 100 * GB, free: 60 * GB }),
    file_access: () => ({ gated: false, fullDisk: true }),
    "plugin:dialog|open": () => picked,
    scan: () => scanReply.promise,
    cancel_scan: () => {
      scanReply.reject("cancelled");
      return null;
    },
    reveal: () => null,
    delete_to_trash: ({ paths }) => trashReply(paths as string[]),
    delete_permanent: ({ paths }) => ({ deleted: (paths as string[]).length, failed: [] }),
    clear_bucket: () => ({ removed: 3, bytes: 30, failed: 0 }),
    ...extra,
  });
  previous = setTransport(shell.transport);
}

const commands = (name: string) => shell.calls.filter((c) => c.cmd === name);

async function scanFolder(result: ScanResult = scanFixture()) {
  fireEvent.click(await screen.findByRole("button", { name: "Scan a folder" }));
  await screen.findByText("Scanning…");
  await act(async () => {
    scanReply.resolve(result);
    await scanReply.promise;
  });
  await screen.findByRole("img", { name: "Treemap of folder contents by size" });
}

beforeEach(() => startShell());
afterEach(() => {
  setTransport(previous);
  vi.useRealTimers();
});

describe("AppShell start", () => {
  it("applies the stored scale, asks for the version and the volumes with their usage", async () => {
    localStorage.setItem("ui-scale", "1.3");
    const { unmount } = render(<AppShell />);
    await screen.findByText("v1.1.3");
    expect(commands("plugin:webview|set_webview_zoom").map((c) => c.args.value)).toEqual([1.3]);
    fireEvent.keyDown(window, { key: "=", ctrlKey: true });
    expect(commands("plugin:webview|set_webview_zoom").map((c) => c.args.value)).toEqual([1.3, 1.5]);

    // "/data" is 92 % full, so it comes first and is the invited volume.
    await screen.findByText("92%");
    const bar = screen.getAllByTitle(/^Scan /);
    expect(bar.map((b) => b.textContent)).toEqual(["/data 92%", "/ 40%"]);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("/data is 92% full");
    expect(commands("disk_usage").map((c) => c.args.path)).toEqual(["/", "/data"]);

    unmount();
    fireEvent.keyDown(window, { key: "=", ctrlKey: true });
    expect(commands("plugin:webview|set_webview_zoom")).toHaveLength(2);
  });

  it("lists a volume whose usage fails as removable, and a failed volume list as no volumes", async () => {
    startShell({ disk_usage: ({ path }) => (path === "/" ? Promise.reject("boom") : { total: 10, free: 5 }) });
    const first = render(<AppShell />);
    await screen.findByText("50%");
    expect(screen.getAllByTitle(/^Scan /).map((b) => b.textContent)).toEqual(["/data 50%", "/ removable"]);
    first.unmount();

    startShell({
      list_drives: () => Promise.reject("no"),
      "plugin:app|version": () => Promise.reject("no version"),
    });
    render(<AppShell />);
    await screen.findByText("No volumes found");
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByText(/^v\d/)).toBeNull();
    expect(screen.queryAllByTitle(/^Scan /)).toEqual([]);
  });

  it("makes no drive-usage request without a signed-in user and shows Sign in", async () => {
    render(<AppShell />);
    await screen.findByText("v1.1.3");
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    expect(shell.calls.some((c) => c.cmd.includes("usage") && c.cmd !== "disk_usage")).toBe(false);
  });
});

describe("scan flow", () => {
  it("shows progress, lands on the storage map at the root and measures the volume", async () => {
    render(<AppShell />);
    fireEvent.click(await screen.findByRole("button", { name: "Scan a folder" }));
    await screen.findByText("Scanning…");
    expect(screen.getByText("/data/photos")).toBeTruthy();
    await waitFor(() => expect(shell.listened()).toEqual(["scan-progress"]));

    act(() => shell.emit("scan-progress", { files: 12345, bytes: 2048, path: "/data/photos/Movies" }));
    expect(screen.getByText("12,345 files · 2.00 KB read")).toBeTruthy();
    act(() => shell.emit("scan-progress", { files: 20000, bytes: 4096, path: "" }));
    expect(screen.queryByText("/data/photos/Movies")).toBeNull();

    // The user wanders off while it runs; success lands on the map anyway.
    fireEvent.click(screen.getByRole("button", { name: "File list" }));
    expect(screen.getByText("Scanning…")).toBeTruthy();

    await act(async () => {
      scanReply.resolve(scanFixture());
      await scanReply.promise;
    });
    await screen.findByRole("img", { name: "Treemap of folder contents by size" });
    expect(shell.listened()).toEqual([]);
    expect(handlerCount("scan-progress")).toBe(0);
    expect(commands("scan")[0]?.args).toEqual({ path: "/data/photos" });
    await waitFor(() => expect(commands("disk_usage").some((c) => c.args.path === "/data/photos")).toBe(true));
    await screen.findByText("Disk size");
    // Only the root is in the breadcrumbs, as plain text.
    expect(screen.queryByTitle("Up one level")).toBeNull();
  });

  it("Stop scan during a rescan shows nothing and leaves no result", async () => {
    render(<AppShell />);
    await scanFolder();
    scanReply = deferred<ScanResult>();
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await screen.findByText("Scanning…");
    fireEvent.click(screen.getByRole("button", { name: "Stop scan" }));
    await waitFor(() => expect(commands("cancel_scan")).toHaveLength(1));
    await screen.findByText("No scan yet");
    expect(screen.queryByRole("dialog")).toBeNull();
    for (const route of ["Storage map", "File list", "Reclaim space", "Duplicates"]) {
      fireEvent.click(screen.getByRole("button", { name: route }));
      expect(screen.getByText("No scan yet")).toBeTruthy();
    }
    fireEvent.click(screen.getByRole("button", { name: "Go to Overview" }));
    await screen.findByRole("button", { name: "Scan a folder" });
  });

  it("a failed scan opens the failure dialog with the fixed text and no result", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(<AppShell />);
    fireEvent.click(await screen.findByRole("button", { name: "Scan a folder" }));
    await screen.findByText("Scanning…");
    await act(async () => {
      scanReply.reject("Not a folder: /data/photos");
      await scanReply.promise.catch(() => undefined);
    });
    const dialog = await screen.findByRole("dialog", { name: "Could not scan that folder" });
    expect(dialog.textContent).toContain("Could not scan that location. Pick a folder or drive and try again.");
    expect(dialog.textContent).not.toContain("Not a folder");
    expect(error).toHaveBeenCalledWith("scan failed", "Not a folder: /data/photos");
    fireEvent.click(within(dialog).getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Storage map" }));
    expect(screen.getByText("No scan yet")).toBeTruthy();
  });

  it("a cancelled or failing folder picker starts nothing", async () => {
    render(<AppShell />);
    picked = null;
    fireEvent.click(await screen.findByRole("button", { name: "Scan a folder" }));
    startShell({ "plugin:dialog|open": () => Promise.reject("no dialog") });
    fireEvent.click(screen.getByRole("button", { name: "Scan a folder" }));
    await new Promise((r) => setTimeout(r, 0));
    expect(commands("scan")).toHaveLength(0);
    expect(screen.queryByText("Scanning…")).toBeNull();
  });
});

describe("deleting from the explorer", () => {
  it("hides a trashed item while the totals stay, and reports in a toast", async () => {
    render(<AppShell />);
    await scanFolder();
    const tile = document.querySelector('[data-path="/data/photos/backup.zip"]') as Element;
    fireEvent.contextMenu(tile, { clientX: 40, clientY: 50 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Move to Trash" }));

    const dialog = screen.getByRole("dialog", { name: "Delete these items?" });
    expect(dialog.textContent).toContain("1 item (191 MB) selected. Choose how to remove them:");
    expect(within(dialog).getAllByRole("button").map((b) => b.textContent)).toEqual([
      "Cancel",
      "Delete permanently",
      "Move to Trash",
    ]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Move to Trash" }));
    expect(screen.queryByRole("dialog")).toBeNull();

    await screen.findByText("Moved 1 item to the Trash. Refresh to update the totals.");
    expect(commands("delete_to_trash")[0]?.args).toEqual({ paths: ["/data/photos/backup.zip"] });
    expect(document.querySelector('[data-path="/data/photos/backup.zip"]')).toBeNull();
    expect(screen.getByText("954 MB")).toBeTruthy(); // "Scanned size" keeps the scanned total

    // The list hides it too; the overview's small map as well.
    fireEvent.click(screen.getByRole("button", { name: "File list" }));
    expect(screen.queryByText("backup.zip")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Overview" }));
    expect(document.querySelector('[data-path="/data/photos/backup.zip"]')).toBeNull();
    expect(document.querySelector('[data-path="/data/photos/Movies"]')).not.toBeNull();
  });

  it("keeps an item whose removal failed and counts the failure; a rejected command changes nothing", async () => {
    render(<AppShell />);
    await scanFolder();
    trashReply = (paths) => ({ deleted: 0, failed: paths });
    fireEvent.contextMenu(document.querySelector('[data-path="/data/photos/Movies"]') as Element);
    fireEvent.click(screen.getByRole("menuitem", { name: "Move to Trash" }));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    await screen.findByText(
      "Moved 0 items to the Trash. 1 could not be moved (they may be too large for the Trash). Use “Delete permanently” for those. Refresh to update the totals.",
    );
    expect(document.querySelector('[data-path="/data/photos/Movies"]')).not.toBeNull();

    trashReply = () => Promise.reject("D-Bus gone");
    fireEvent.contextMenu(document.querySelector('[data-path="/data/photos/Movies"]') as Element);
    fireEvent.click(screen.getByRole("menuitem", { name: "Move to Trash" }));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    await screen.findByText("Could not move those items to the Trash.");
    expect(document.querySelector('[data-path="/data/photos/Movies"]')).not.toBeNull();
  });

  it("deletes permanently from the inspector; Cancel and Escape send nothing", async () => {
    render(<AppShell />);
    await scanFolder();
    const tile = document.querySelector('[data-path="/data/photos/Docs"]') as Element;
    fireEvent.click(tile);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(commands("delete_permanent")).toHaveLength(0);

    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete permanently" }));
    await screen.findByText("Permanently deleted 1 item. This can't be undone. Refresh to update the totals.");
    expect(commands("delete_permanent")[0]?.args).toEqual({ paths: ["/data/photos/Docs"] });
    expect(document.querySelector('[data-path="/data/photos/Docs"]')).toBeNull();
    // The selection fell back to the current folder, which offers only "Show".
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
    expect(screen.getByRole("button", { name: "Show" })).toBeTruthy();
  });

  it("a new scan empties the removed set", async () => {
    render(<AppShell />);
    await scanFolder();
    fireEvent.contextMenu(document.querySelector('[data-path="/data/photos/backup.zip"]') as Element);
    fireEvent.click(screen.getByRole("menuitem", { name: "Move to Trash" }));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    await screen.findByText(/^Moved 1 item/);
    expect(document.querySelector('[data-path="/data/photos/backup.zip"]')).toBeNull();

    scanReply = deferred<ScanResult>();
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await screen.findByText("Scanning…");
    // The scan start also clears the toast.
    expect(screen.queryByText(/^Moved 1 item/)).toBeNull();
    await act(async () => {
      scanReply.resolve(scanFixture());
      await scanReply.promise;
    });
    await screen.findByRole("img", { name: "Treemap of folder contents by size" });
    expect(document.querySelector('[data-path="/data/photos/backup.zip"]')).not.toBeNull();
  });
});

describe("explorer state across routes", () => {
  it("keeps the selection between map and list, and opens an overview tile as root plus that node", async () => {
    render(<AppShell />);
    await scanFolder();
    fireEvent.click(document.querySelector('[data-path="/data/photos/backup.zip"]') as Element);
    fireEvent.click(screen.getByRole("button", { name: "File list" }));
    const selected = screen.getAllByRole("option").filter((o) => o.getAttribute("aria-selected") === "true");
    expect(selected.map((o) => o.querySelector(".fl-name")?.textContent)).toEqual(["backup.zip"]);

    fireEvent.click(screen.getByRole("button", { name: "Storage map" }));
    fireEvent.dblClick(document.querySelector('[data-path="/data/photos/Movies"]') as Element);
    expect(document.querySelector(".ex-crumbs")?.textContent).toBe("↑photos/Movies");
    fireEvent.click(screen.getByRole("button", { name: "Overview" }));
    fireEvent.click(document.querySelector('[data-path="/data/photos/Docs"]') as Element);
    expect(document.querySelector(".ex-crumbs")?.textContent).toBe("↑photos/Docs");
    // A fresh explorer: nothing selected, so the current folder is inspected.
    expect(document.querySelector(".ex-i-name")?.textContent).toBe("Docs");
  });
});

describe("toast life", () => {
  it("clears a toast six seconds after its last change", async () => {
    render(<AppShell />);
    await scanFolder();
    vi.useFakeTimers();
    fireEvent.click(document.querySelector('[data-path="/data/photos/backup.zip"]') as Element);
    const inspector = document.querySelector(".ex-inspector") as HTMLElement;
    fireEvent.click(within(inspector).getByRole("button", { name: "Archive to Drive" }));
    // No user: the archive flow asks to sign in; its message lasts six seconds.
    expect(screen.getByRole("status").textContent).toContain("Sign in to archive files to your Drive.");
    fireEvent.click(within(screen.getByRole("dialog", { name: "Sign in to Pellora" })).getByRole("button", { name: "OK" }));
    act(() => void vi.advanceTimersByTime(5000));
    expect(screen.queryByRole("status")).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("useToast", () => {
  function Probe({ onReady }: { onReady: (set: (t: string | null) => void) => void }) {
    const [toast, setToast] = useToast();
    onReady(setToast);
    return <div data-testid="toast">{toast ?? ""}</div>;
  }

  it("restarts the six seconds on a new text, not on the same text, and never ends a text ending in …", () => {
    vi.useFakeTimers();
    let set: (t: string | null) => void = () => undefined;
    render(<Probe onReady={(s) => (set = s)} />);
    const shown = () => screen.getByTestId("toast").textContent;

    act(() => set("first"));
    act(() => void vi.advanceTimersByTime(4000));
    act(() => set("second"));
    act(() => void vi.advanceTimersByTime(4000));
    expect(shown()).toBe("second");
    act(() => set("second"));
    act(() => void vi.advanceTimersByTime(2000));
    expect(shown()).toBe("");

    act(() => set("Archiving big.iso to Drive…"));
    act(() => void vi.advanceTimersByTime(60_000));
    expect(shown()).toBe("Archiving big.iso to Drive…");
  });
});

describe("settings and duplicates", () => {
  it("applies the theme and the size chosen in the settings, and marks a size set by the keys", async () => {
    render(<AppShell />);
    await screen.findByText("v1.1.3");
    fireEvent.click(screen.getByRole("button", { name: "⚙ Settings" }));
    const dialog = screen.getByRole("dialog", { name: "Settings" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Dark" }));
    expect(localStorage.getItem("pl:theme")).toBe("dark");
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(within(dialog).getByRole("button", { name: "Dark" }).className).toBe("on");
    fireEvent.click(within(dialog).getByRole("button", { name: "150%" }));
    expect(commands("plugin:webview|set_webview_zoom").map((c) => c.args.value)).toEqual([1, 1.5]);
    fireEvent.click(within(dialog).getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.keyDown(window, { key: "-", ctrlKey: true });
    fireEvent.click(screen.getByRole("button", { name: "⚙ Settings" }));
    const sizes = within(screen.getByRole("group", { name: "Interface size" })).getAllByRole("button");
    expect(sizes.filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.textContent)).toEqual(["130%"]);
  });

  it("deletes a duplicate through the delete dialog without hiding it from the storage map", async () => {
    const copy = "/data/photos/backup.zip";
    startShell({
      find_duplicates: () => [
        {
          hash: "c".repeat(64),
          size: 200_000_000,
          wasted: 200_000_000,
          files: [
            { name: "backup.zip", path: "/data/photos/Docs/backup.zip" },
            { name: "backup.zip", path: copy },
          ],
        },
      ],
    });
    render(<AppShell />);
    await scanFolder();
    fireEvent.click(screen.getByRole("button", { name: "Duplicates" }));
    await screen.findByText("1 group · reclaim up to", { exact: false });
    expect(commands("find_duplicates").map((c) => c.args)).toEqual([{ path: "/data/photos", minSize: 1_048_576 }]);
    fireEvent.click(screen.getByRole("button", { name: /^Delete selected \(1 · / }));
    await act(async () => {
      fireEvent.click(within(screen.getByRole("dialog", { name: "Delete these items?" })).getByRole("button", { name: "Move to Trash" }));
    });
    expect(commands("delete_to_trash").map((c) => c.args.paths)).toEqual([[copy]]);
    await screen.findByText("No duplicates found");
    screen.getByText("Moved 1 item to the Trash. Refresh to update the totals.");
    fireEvent.click(screen.getByRole("button", { name: "Back to overview" }));
    await screen.findByRole("img", { name: "Treemap of folder contents by size" });
    // The duplicates page keeps its own list: the map shows the file until the next scan.
    expect(document.querySelector(`[data-path="${copy}"]`)).not.toBeNull();
  });
});
