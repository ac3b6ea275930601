import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { loadLicenseNotices } from "../../lib/licenseNotices";
import { deferred } from "../../test/fakeShell";
import { LicensesDialog } from "./LicensesDialog";

vi.mock("../../lib/licenseNotices", () => ({ loadLicenseNotices: vi.fn() }));
const load = vi.mocked(loadLicenseNotices);

beforeEach(() => load.mockReset());

describe("LicensesDialog", () => {
  it("loads the notices on the first press only, then opens the dialog with them", async () => {
    const notices = deferred<string>();
    load.mockReturnValueOnce(notices.promise);
    render(<LicensesDialog class="sb-linklike" label="Licenses" />);
    const button = screen.getByRole("button", { name: "Licenses" });
    expect(button.className).toBe("sb-linklike");
    expect(load).not.toHaveBeenCalled();

    fireEvent.click(button);
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => notices.resolve("Pellora Virorov Uvoride - Third-Party Software Notices\n\npreact 10"));
    const dialog = screen.getByRole("dialog", { name: "Third-party licenses" });
    expect(dialog.querySelector("pre")!.textContent).toBe("Pellora Virorov Uvoride - Third-Party Software Notices\n\npreact 10");
    // Outside the sidebar's faded line, on the page itself.
    expect(dialog.parentElement!.parentElement).toBe(document.body);

    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => {
      fireEvent.click(button);
    });
    expect(screen.getByRole("dialog", { name: "Third-party licenses" })).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("closes on Escape and on a press on the backdrop, not on the card", async () => {
    load.mockResolvedValue("text");
    render(<LicensesDialog />);
    const open = async () => {
      await act(async () => {
        fireEvent.click(screen.getByRole("button", { name: "Third-party licenses" }));
      });
      return screen.getByRole("dialog", { name: "Third-party licenses" });
    };
    const dialog = await open();
    fireEvent.mouseDown(dialog);
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.mouseDown((await open()).parentElement!);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
