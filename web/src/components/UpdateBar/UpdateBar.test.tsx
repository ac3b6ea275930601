import { act, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateRecord } from "../../lib/updater";
import { deferred, fakeShellPerTest } from "../../test/fakeShell";
import { UpdateBar } from "./UpdateBar";

const record: UpdateRecord = { available: true, currentVersion: "1.1.3", version: "1.2.0", rawJson: {}, rid: 7 };

const useShell = fakeShellPerTest();

const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const offerText = () => document.querySelector(".update-bar-text")?.textContent;

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("UpdateBar", () => {
  it("draws nothing while no update is offered", async () => {
    const shell = useShell({ "plugin:updater|check": () => null });
    const { container } = render(<UpdateBar />);
    await advance(2_000);
    expect(shell.calls.map((c) => c.cmd)).toEqual(["plugin:updater|check"]);
    expect(container.innerHTML).toBe("");
  });

  it("offers the update after the first check, and Later hides it", async () => {
    useShell({ "plugin:updater|check": () => record });
    const { container } = render(<UpdateBar />);
    await advance(2_000);
    expect(offerText()).toBe("Update available · version 1.2.0 is ready to install.");
    expect(screen.getByText("Update available").tagName).toBe("STRONG");
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(container.innerHTML).toBe("");
  });

  it("shows the installation's progress and returns to the offer when it fails", async () => {
    const download = deferred<null>();
    const shell = useShell({ "plugin:updater|check": () => record, "plugin:updater|download_and_install": () => download.promise });
    render(<UpdateBar />);
    await advance(2_000);
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    await advance(0);

    expect(offerText()).toBe("Updating to 1.2.0, the app will restart…");
    expect(screen.queryByRole("button")).toBeNull();
    const fill = () => (document.querySelector(".update-bar-fill") as HTMLElement).style.width;
    expect(fill()).toBe("0%");
    const install = shell.calls.find((c) => c.cmd === "plugin:updater|download_and_install");
    expect(install?.args.rid).toBe(7);
    const channel = install?.args.onEvent as number;
    act(() => {
      window.__PELLORA_CHANNEL__?.(channel, { event: "Started", data: { contentLength: 300 } });
      window.__PELLORA_CHANNEL__?.(channel, { event: "Progress", data: { chunkLength: 100 } });
    });
    expect(fill()).toBe("33%");

    download.reject("the update could not be downloaded: the update server did not answer in time");
    await advance(0);
    expect(offerText()).toBe("Update available · version 1.2.0 is ready to install.");
    expect(screen.getByRole("button", { name: "Update now" })).toBeTruthy();
  });

  it("restarts once the update is installed, and keeps the busy bar meanwhile", async () => {
    const restart = vi.fn(() => null);
    useShell({
      "plugin:updater|check": () => record,
      "plugin:updater|download_and_install": () => null,
      "plugin:process|restart": restart,
    });
    render(<UpdateBar />);
    await advance(2_000);
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    await advance(0);
    expect(restart).toHaveBeenCalledTimes(1);
    expect(offerText()).toBe("Updating to 1.2.0, the app will restart…");
  });

  it("stops checking when removed", async () => {
    const shell = useShell({ "plugin:updater|check": () => null });
    const { unmount } = render(<UpdateBar />);
    unmount();
    await advance(24 * 60 * 60_000);
    window.dispatchEvent(new Event("focus"));
    expect(shell.calls).toEqual([]);
  });
});
