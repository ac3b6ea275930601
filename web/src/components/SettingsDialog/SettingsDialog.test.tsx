import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/preact";
import type { UiScale } from "../../lib/scale";
import type { ThemePreference } from "../../lib/theme";
import { checkUpdates, installUpdate, type UpdateCheck, type UpdateRecord } from "../../lib/updater";
import { deferred } from "../../test/fakeShell";
import { SettingsDialog } from "./SettingsDialog";

vi.mock("../../lib/updater", async (original) => ({
  ...(await original<typeof import("../../lib/updater")>()),
  checkUpdates: vi.fn(),
  installUpdate: vi.fn(),
}));
const check = vi.mocked(checkUpdates);
const install = vi.mocked(installUpdate);

const offer: UpdateRecord = { available: true, currentVersion: "1.1.3", version: "1.2.0", rawJson: {}, rid: 7 };

beforeEach(() => {
  check.mockReset();
  install.mockReset();
});

function open(values: { theme?: ThemePreference; scale?: UiScale; usagePing?: boolean } = {}) {
  const props = {
    theme: values.theme ?? "system",
    scale: values.scale ?? 1,
    usagePing: values.usagePing ?? true,
    onTheme: vi.fn(),
    onScale: vi.fn(),
    onUsagePing: vi.fn(),
    onClose: vi.fn(),
  };
  const view = render(<SettingsDialog {...props} />);
  return { props, view };
}

const group = (name: string) => screen.getByRole("group", { name });
const pressed = (name: string) =>
  within(group(name))
    .getAllByRole("button")
    .filter((b) => b.classList.contains("on"))
    .map((b) => b.textContent);
const updates = () => screen.getByText("Updates").closest(".set-row") as HTMLElement;

describe("SettingsDialog", () => {
  it("is the modal frame titled Settings whose only button OK and Escape close it", () => {
    const { props } = open();
    const dialog = screen.getByRole("dialog", { name: "Settings" });
    fireEvent.click(within(dialog).getByRole("button", { name: "OK" }));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  it("marks the theme preference as given, whatever the system appearance, and reports a choice", () => {
    const { props } = open({ theme: "system" });
    expect(within(group("Theme")).getAllByRole("button").map((b) => b.textContent)).toEqual(["System", "Light", "Dark"]);
    expect(pressed("Theme")).toEqual(["System"]);
    fireEvent.click(within(group("Theme")).getByRole("button", { name: "Dark" }));
    expect(props.onTheme).toHaveBeenCalledWith("dark");
  });

  it("offers the six sizes, marks the one in use as pressed and reports a choice", () => {
    const { props, view } = open({ scale: 1.15 });
    const buttons = within(group("Interface size")).getAllByRole("button");
    expect(buttons.map((b) => b.textContent)).toEqual(["90%", "100%", "115%", "130%", "150%", "175%"]);
    expect(buttons.map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "false", "true", "false", "false", "false"]);
    fireEvent.click(buttons[5]!);
    expect(props.onScale).toHaveBeenCalledWith(1.75);
    // The window view changed the scale (a zoom key): the dialog marks the new one.
    view.rerender(<SettingsDialog {...props} scale={0.9} />);
    expect(pressed("Interface size")).toEqual(["90%"]);
  });

  it("a press on the usage-data row's title or description toggles the switch, the privacy link does not", () => {
    const { props, view } = open({ usagePing: true });
    const toggle = screen.getByRole("checkbox") as HTMLInputElement;
    expect(toggle.checked).toBe(true);
    fireEvent.click(screen.getByText("Share anonymous usage data"));
    expect(props.onUsagePing).toHaveBeenLastCalledWith(false);
    view.rerender(<SettingsDialog {...props} usagePing={false} />);
    fireEvent.click(screen.getByText(/Never your files or scan results/));
    expect(props.onUsagePing).toHaveBeenLastCalledWith(true);
    const link = screen.getByRole("link", { name: "Privacy policy" });
    expect(link.getAttribute("href")).toBe("https://pellora.example/privacy");
    expect([link.getAttribute("target"), link.getAttribute("rel")]).toEqual(["_blank", "noreferrer"]);
    link.addEventListener("click", (e) => e.preventDefault());
    fireEvent.click(link);
    expect(props.onUsagePing).toHaveBeenCalledTimes(2);
  });
});

/** An installation that runs until the test ends it; `report` sends its progress. */
function pendingInstall() {
  const installing = deferred<void>();
  let onProgress: ((progress: number) => void) | undefined;
  install.mockImplementation((_update, callback) => {
    onProgress = callback;
    return installing.promise;
  });
  return { installing, report: (progress: number) => onProgress!(progress) };
}

describe("updates row", () => {
  it("checks once while checking, then says there is nothing newer", async () => {
    const answer = deferred<UpdateCheck>();
    check.mockReturnValueOnce(answer.promise).mockResolvedValueOnce({ kind: "none" });
    open();
    expect(within(updates()).getByText("Check for a newer version.")).toBeTruthy();
    const button = within(updates()).getByRole("button", { name: "Check for updates" });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(check).toHaveBeenCalledTimes(1);
    const checking = within(updates()).getByRole("button", { name: "Checking…" }) as HTMLButtonElement;
    expect(checking.disabled).toBe(true);
    await act(async () => answer.resolve({ kind: "none" }));
    expect(within(updates()).getByText("You're on the latest version.")).toBeTruthy();
    await act(async () => {
      fireEvent.click(within(updates()).getByRole("button", { name: "Check again" }));
    });
    expect(check).toHaveBeenCalledTimes(2);
    expect(within(updates()).getByText("You're on the latest version.")).toBeTruthy();
  });

  it.each<[string, UpdateCheck, string, string, boolean]>([
    ["a feed with nothing newer", { kind: "none" }, "You're on the latest version.", "Check again", true],
    ["a build without an update key", { kind: "notSetUp" }, "Updates are not set up in this build.", "Check for updates", false],
    [
      "a feed that cannot be reached",
      { kind: "failed", reason: "the update server could not be reached: Couldn't connect to server" },
      "The check failed: the update server could not be reached: Couldn't connect to server.",
      "Check again",
      true,
    ],
    [
      "a feed that refuses",
      { kind: "failed", reason: "the update feed answered HTTP 403" },
      "The check failed: the update feed answered HTTP 403.",
      "Check again",
      true,
    ],
  ])("after %s says only what happened", async (_, outcome, description, label, enabled) => {
    check.mockResolvedValue(outcome);
    open();
    await act(async () => {
      fireEvent.click(within(updates()).getByRole("button", { name: "Check for updates" }));
    });
    expect(within(updates()).getByText(description)).toBeTruthy();
    const button = within(updates()).getByRole("button", { name: label }) as HTMLButtonElement;
    expect(button.disabled).toBe(!enabled);
    await act(async () => {
      fireEvent.click(button);
    });
    expect(check).toHaveBeenCalledTimes(enabled ? 2 : 1);
  });

  it("offers an update, shows its download and returns to the offer with the reason when the installation fails", async () => {
    check.mockResolvedValue({ kind: "update", update: offer });
    const { installing, report } = pendingInstall();
    open();
    await act(async () => {
      fireEvent.click(within(updates()).getByRole("button", { name: "Check for updates" }));
    });
    expect(within(updates()).getByText("Version 1.2.0 is available.")).toBeTruthy();
    fireEvent.click(within(updates()).getByRole("button", { name: "Update now" }));
    expect(install).toHaveBeenCalledWith(offer, expect.any(Function));
    expect(within(updates()).getByText("Downloading… 0%")).toBeTruthy();
    act(() => report(0.426));
    expect(within(updates()).getByText("Downloading… 43%")).toBeTruthy();
    expect(within(updates()).queryByRole("button")).toBeNull();
    expect(within(updates()).getByText("43%").className).toBe("set-progress");
    await act(async () => installing.reject({ installed: false, reason: "administrator rights were not given" }));
    expect(
      within(updates()).getByText("The update to version 1.2.0 was not installed: administrator rights were not given."),
    ).toBeTruthy();
    expect(within(updates()).getByRole("button", { name: "Update now" })).toBeTruthy();
  });

  it("starts afresh each time the dialog opens; an installation left running draws nothing", async () => {
    check.mockResolvedValue({ kind: "update", update: offer });
    const { installing, report } = pendingInstall();
    const first = open();
    await act(async () => {
      fireEvent.click(within(updates()).getByRole("button", { name: "Check for updates" }));
    });
    fireEvent.click(within(updates()).getByRole("button", { name: "Update now" }));
    first.view.unmount();
    act(() => report(0.5));
    open();
    expect(within(updates()).getByText("Check for a newer version.")).toBeTruthy();
    await act(async () => installing.reject({ installed: false, reason: "stalled" }));
    expect(within(updates()).getByText("Check for a newer version.")).toBeTruthy();
  });
});
