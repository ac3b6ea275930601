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

  it("shows the installation's progress, and says why it failed next to the offer", async () => {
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
    expect(offerText()).toBe(
      "The update to version 1.2.0 was not installed: the update could not be downloaded: the update server did not answer in time.",
    );
    expect(document.querySelector(".update-bar-failed")).not.toBeNull();
    expect(screen.getByRole("button", { name: "Later" })).toBeTruthy();
    expect(shell.calls.map((c) => c.cmd)).not.toContain("plugin:process|restart");
  });

  it("tries again from the failure, and a newer offer replaces the failure", async () => {
    let offered = record;
    let answer: () => unknown = () => {
      throw "administrator rights were not given";
    };
    const shell = useShell({
      "plugin:updater|check": () => offered,
      "plugin:updater|download_and_install": () => answer(),
      "plugin:process|restart": () => null,
    });
    render(<UpdateBar />);
    await advance(2_000);
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    await advance(0);
    expect(offerText()).toBe("The update to version 1.2.0 was not installed: administrator rights were not given.");

    // A second try that fails otherwise says the new reason.
    answer = () => {
      throw "the update does not match its signature";
    };
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    await advance(0);
    expect(offerText()).toBe("The update to version 1.2.0 was not installed: the update does not match its signature.");
    expect(shell.calls.filter((c) => c.cmd === "plugin:updater|download_and_install")).toHaveLength(2);

    // The failure belongs to 1.2.0: a check that offers 1.2.1 shows the plain offer.
    offered = { ...record, version: "1.2.1", rid: 8 };
    await advance(21_600_000);
    expect(offerText()).toBe("Update available · version 1.2.1 is ready to install.");
    expect(document.querySelector(".update-bar-failed")).toBeNull();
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
