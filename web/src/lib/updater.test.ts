import { describe, expect, it, vi } from "vitest";
import { openChannelCount } from "./channel";
import {
  checkForUpdate,
  checkUpdates,
  downloadProgress,
  installFailureText,
  installUpdate,
  type UpdateRecord,
} from "./updater";
import { deferred, fakeShellPerTest } from "../test/fakeShell";

const record: UpdateRecord = {
  available: true,
  currentVersion: "1.1.3",
  version: "1.2.0",
  date: "2025-03-01T10:00:00Z",
  body: "Faster scans.",
  rawJson: { version: "1.2.0" },
  rid: 4,
};

const useShell = fakeShellPerTest();

describe("checkForUpdate", () => {
  it("resolves with an offered update", async () => {
    const shell = useShell({ "plugin:updater|check": () => record });
    await expect(checkForUpdate()).resolves.toEqual(record);
    expect(shell.calls).toEqual([{ cmd: "plugin:updater|check", args: {} }]);
  });

  it.each([
    ["no update", () => null],
    ["an update not marked available", () => ({ ...record, available: false })],
    ["an answer that is not a record", () => ({ version: "1.2.0" })],
    [
      "a failure",
      () => {
        throw "the update feed answered HTTP 500";
      },
    ],
  ])("resolves with null for %s", async (_, answer) => {
    useShell({ "plugin:updater|check": answer });
    await expect(checkForUpdate()).resolves.toBeNull();
  });
});

describe("checkUpdates", () => {
  it.each([
    ["an offered update", () => record, { kind: "update", update: record }],
    ["the feed's answer that nothing is newer", () => null, { kind: "none" }],
    ["an update not marked available", () => ({ ...record, available: false }), { kind: "none" }],
    [
      "a build without an update key",
      () => {
        throw "updates are not set up in this build";
      },
      { kind: "notSetUp" },
    ],
    [
      "a feed that cannot be reached",
      () => {
        throw "the update server could not be reached: Couldn't connect to server";
      },
      { kind: "failed", reason: "the update server could not be reached: Couldn't connect to server" },
    ],
    [
      "an answer that is not a record",
      () => ({ version: "1.2.0" }),
      { kind: "failed", reason: "the updater's answer could not be read" },
    ],
  ])("tells %s apart", async (_, answer, expected) => {
    useShell({ "plugin:updater|check": answer });
    await expect(checkUpdates()).resolves.toEqual(expected);
  });
});

describe("installFailureText", () => {
  it("says what was not installed and why, in one sentence", () => {
    expect(installFailureText("1.2.0", { installed: false, reason: "administrator rights were not given" })).toBe(
      "The update to version 1.2.0 was not installed: administrator rights were not given.",
    );
    expect(installFailureText("1.2.0", { installed: false, reason: "the download stopped. " })).toBe(
      "The update to version 1.2.0 was not installed: the download stopped.",
    );
  });

  it("tells an installed version whose restart failed apart", () => {
    expect(installFailureText("1.2.0", { installed: true, reason: "Permission denied" })).toBe(
      "Version 1.2.0 is installed, but the app could not restart: Permission denied. Quit and open it again.",
    );
  });
});

describe("downloadProgress", () => {
  function run(messages: unknown[]) {
    const seen: number[] = [];
    const onMessage = downloadProgress((p) => seen.push(p));
    messages.forEach(onMessage);
    return seen;
  }
  const started = (contentLength?: number) => ({ event: "Started", data: contentLength === undefined ? {} : { contentLength } });
  const chunk = (chunkLength: number) => ({ event: "Progress", data: { chunkLength } });
  const finished = { event: "Finished" };

  it("reports the share received, capped at 1, and 1 when finished", () => {
    expect(run([started(100), chunk(40), chunk(40), chunk(40), finished])).toEqual([0.4, 0.8, 1, 1]);
  });

  it("reports nothing until finished when no size was announced", () => {
    expect(run([started(), chunk(40), chunk(40), finished])).toEqual([1]);
    expect(run([started(0), chunk(40), finished])).toEqual([1]);
  });

  it("ignores other messages", () => {
    expect(run([null, "Started", { event: "Paused" }, started(10), { event: "Progress" }, chunk(5)])).toEqual([0, 0.5]);
  });

  it("needs no callback", () => {
    const onMessage = downloadProgress();
    expect(() => [started(10), chunk(5), finished].forEach(onMessage)).not.toThrow();
  });
});

describe("installUpdate", () => {
  it("downloads with a channel that drives the progress, then restarts", async () => {
    const download = deferred<null>();
    const shell = useShell({ "plugin:updater|download_and_install": () => download.promise, "plugin:process|restart": () => null });
    const seen: number[] = [];

    const installing = installUpdate(record, (p) => seen.push(p));
    await vi.waitFor(() => expect(shell.calls).toHaveLength(1));
    const { cmd, args } = shell.calls[0]!;
    expect(cmd).toBe("plugin:updater|download_and_install");
    expect(args).toEqual({ rid: 4, onEvent: expect.any(Number) });
    const channel = args.onEvent as number;
    window.__PELLORA_CHANNEL__?.(channel, { event: "Started", data: { contentLength: 100 } });
    window.__PELLORA_CHANNEL__?.(channel, { event: "Progress", data: { chunkLength: 40 } });
    window.__PELLORA_CHANNEL__?.(channel + 1, { event: "Progress", data: { chunkLength: 40 } });
    window.__PELLORA_CHANNEL__?.(channel, { event: "Finished" });
    expect(shell.calls).toHaveLength(1);
    download.resolve(null);

    await expect(installing).resolves.toBeUndefined();
    expect(seen).toEqual([0.4, 1]);
    expect(shell.calls.map((c) => c.cmd)).toEqual(["plugin:updater|download_and_install", "plugin:process|restart"]);
    // A message after the call ended goes nowhere.
    window.__PELLORA_CHANNEL__?.(channel, { event: "Finished" });
    expect(seen).toEqual([0.4, 1]);
    expect(openChannelCount()).toBe(0);
  });

  it("rejects without restarting when the download or its check fails", async () => {
    const shell = useShell({
      "plugin:updater|download_and_install": () => {
        throw "the update does not match its signature";
      },
      "plugin:process|restart": () => null,
    });
    await expect(installUpdate(record)).rejects.toEqual({
      installed: false,
      reason: "the update does not match its signature",
    });
    expect(shell.calls.map((c) => c.cmd)).toEqual(["plugin:updater|download_and_install"]);
    expect(openChannelCount()).toBe(0);
  });

  it("rejects when the restart fails", async () => {
    useShell({
      "plugin:updater|download_and_install": () => null,
      "plugin:process|restart": () => {
        throw "could not restart: Permission denied";
      },
    });
    await expect(installUpdate(record)).rejects.toEqual({ installed: true, reason: "could not restart: Permission denied" });
  });
});
