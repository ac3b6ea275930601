import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport, type Transport } from "./bridge";
import {
  cancelScan,
  fileAccess,
  findDuplicatesWithProgress,
  folderPickerTitle,
  openFileAccessSettings,
  pickFolder,
  scanWithProgress,
} from "./commands";
import { deliverEvent, handlerCount, installEventReceiver, subscribe } from "./events";
import { deferred, fakeShell, type FakeShell } from "../test/fakeShell";
import type { Progress, ScanResult } from "./types";

const result = { totalSize: 1, totalFiles: 1 } as unknown as ScanResult;
const progress = (files: number): Progress => ({ files, bytes: files * 10, path: "/data" });

let previous: Transport;
let shell: FakeShell;

function useShell(handlers: Parameters<typeof fakeShell>[0]) {
  shell = fakeShell(handlers);
  setTransport(shell.transport);
}

beforeEach(() => {
  previous = setTransport(async () => {
    throw "no shell";
  });
  delete window.__PELLORA_EVENT__;
});

afterEach(() => {
  setTransport(previous);
});

describe("scan with progress", () => {
  it("subscribes before sending, passes progress on, and releases after the reply", async () => {
    const running = deferred<ScanResult>();
    useShell({ scan: () => running.promise });
    const seen: Progress[] = [];

    const scan = scanWithProgress("/data", (p) => seen.push(p));
    await vi.waitFor(() => expect(shell.calls.map((c) => c.cmd)).toContain("scan"));
    expect(shell.calls[0]).toEqual({ cmd: "plugin:event|listen", args: { event: "scan-progress", handler: expect.any(Number) } });
    expect(shell.calls[1]).toEqual({ cmd: "scan", args: { path: "/data" } });

    shell.emit("scan-progress", progress(500));
    shell.emit("scan-progress", progress(1000));
    running.resolve(result);

    await expect(scan).resolves.toBe(result);
    expect(seen).toEqual([progress(500), progress(1000)]);
    expect(shell.calls[2]).toEqual({ cmd: "plugin:event|unlisten", args: { event: "scan-progress", eventId: 1000 } });
    expect(shell.listened()).toEqual([]);
    expect(handlerCount("scan-progress")).toBe(0);
  });

  it.each(["cancelled", "not a folder"])("releases the subscription when the scan rejects with %j", async (text) => {
    useShell({
      scan: () => {
        throw text;
      },
    });
    const failure = await scanWithProgress("/data", () => undefined).catch((e: unknown) => e);
    expect(failure).toBe(text);
    expect(shell.calls.at(-1)?.cmd).toBe("plugin:event|unlisten");
    expect(shell.listened()).toEqual([]);
    expect(handlerCount("scan-progress")).toBe(0);
  });

  it("does not send the command when subscribing fails", async () => {
    const transport: Transport = async (cmd) => {
      calls.push(cmd);
      if (cmd === "plugin:event|listen") throw "Permission event:allow-listen not granted";
      return null;
    };
    const calls: string[] = [];
    setTransport(transport);
    await expect(scanWithProgress("/data", () => undefined)).rejects.toBe("Permission event:allow-listen not granted");
    expect(calls).toEqual(["plugin:event|listen"]);
    expect(handlerCount("scan-progress")).toBe(0);
  });

  it("a second scan does not hear the first through a left-over handler", async () => {
    const first = deferred<ScanResult>();
    const second = deferred<ScanResult>();
    const runs = [first, second];
    useShell({ scan: () => runs.shift()!.promise });
    const firstSeen = vi.fn();
    const secondSeen = vi.fn();

    const firstScan = scanWithProgress("/one", firstSeen).catch((e: unknown) => e);
    await vi.waitFor(() => expect(shell.calls.filter((c) => c.cmd === "scan")).toHaveLength(1));
    shell.emit("scan-progress", progress(500));
    first.reject("cancelled");
    expect(await firstScan).toBe("cancelled");

    const secondScan = scanWithProgress("/two", secondSeen);
    await vi.waitFor(() => expect(shell.calls.filter((c) => c.cmd === "scan")).toHaveLength(2));
    shell.emit("scan-progress", progress(7));
    // Even an event sent straight at the page reaches only the live subscription.
    deliverEvent("scan-progress", progress(8));
    second.resolve(result);
    await secondScan;

    expect(firstSeen.mock.calls).toEqual([[progress(500)]]);
    expect(secondSeen.mock.calls).toEqual([[progress(7)], [progress(8)]]);
    expect(shell.listened()).toEqual([]);
  });
});

describe("find duplicates with progress", () => {
  it("sends path and minSize and hands the two counts over as two arguments", async () => {
    const running = deferred<unknown>();
    useShell({ find_duplicates: () => running.promise });
    const onProgress = vi.fn();

    const search = findDuplicatesWithProgress("/data", 1048576, onProgress);
    await vi.waitFor(() => expect(shell.calls.map((c) => c.cmd)).toContain("find_duplicates"));
    expect(shell.calls[0]?.args).toMatchObject({ event: "dupe-progress" });
    expect(shell.calls[1]).toEqual({ cmd: "find_duplicates", args: { path: "/data", minSize: 1048576 } });
    shell.emit("dupe-progress", [0, 120]);
    shell.emit("dupe-progress", [50, 120]);
    running.resolve([]);

    await expect(search).resolves.toEqual([]);
    expect(onProgress.mock.calls).toEqual([
      [0, 120],
      [50, 120],
    ]);
    expect(shell.listened()).toEqual([]);
  });
});

describe("event subscription", () => {
  it("keeps delivering to other handlers when one throws, and reports the error later", async () => {
    vi.useFakeTimers();
    try {
      useShell({});
      const good = vi.fn();
      const releaseBad = await subscribe("browser-auth-callback", () => {
        throw new Error("view broke");
      });
      const releaseGood = await subscribe("browser-auth-callback", good);

      shell.emit("browser-auth-callback", "http://127.0.0.1:5000/cb?code=1");
      expect(good).toHaveBeenCalledWith("http://127.0.0.1:5000/cb?code=1");
      expect(() => vi.runAllTimers()).toThrow("view broke");

      releaseBad();
      releaseGood();
      releaseGood();
      expect(shell.calls.filter((c) => c.cmd === "plugin:event|unlisten")).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("installs the page's event entry point once", () => {
    installEventReceiver();
    const entry = window.__PELLORA_EVENT__;
    installEventReceiver();
    expect(entry).toBe(deliverEvent);
    expect(window.__PELLORA_EVENT__).toBe(entry);
  });
});

describe("plain wrappers", () => {
  it("folder picker sends the dialog options and keeps only a single path", async () => {
    const replies: unknown[] = ["/home/me/Music", null, ["/a", "/b"], 3];
    useShell({ "plugin:dialog|open": () => replies.shift() });
    await expect(pickFolder()).resolves.toBe("/home/me/Music");
    await expect(pickFolder()).resolves.toBeNull();
    await expect(pickFolder()).resolves.toBeNull();
    await expect(pickFolder()).resolves.toBeNull();
    expect(shell.calls[0]).toEqual({
      cmd: "plugin:dialog|open",
      args: { options: { directory: true, multiple: false, title: folderPickerTitle } },
    });
  });

  it("folder picker rejects when the dialog fails", async () => {
    useShell({});
    await expect(pickFolder()).rejects.toBe("Command plugin:dialog|open not found");
  });

  it("file access counts a failed check as unrestricted", async () => {
    useShell({});
    await expect(fileAccess()).resolves.toEqual({ gated: false, fullDisk: true });
    useShell({ file_access: () => ({ gated: true, fullDisk: false }) });
    await expect(fileAccess()).resolves.toEqual({ gated: true, fullDisk: false });
  });

  it("opening the settings pane never rejects; cancel does", async () => {
    useShell({
      open_file_access_settings: () => {
        throw "Could not open System Settings.";
      },
    });
    await expect(openFileAccessSettings()).resolves.toBeUndefined();
    await expect(cancelScan()).rejects.toBe("Command cancel_scan not found");
  });
});
