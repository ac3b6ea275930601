import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { ModalDialog } from "./ModalDialog";

describe("ModalDialog", () => {
  it("draws title, body and a default OK button that closes", () => {
    const onClose = vi.fn();
    render(
      <ModalDialog title="Could not scan that folder" onClose={onClose}>
        <p>Pick a folder or drive and try again.</p>
      </ModalDialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "Could not scan that folder" });
    expect(dialog.querySelector("h2")?.textContent).toBe("Could not scan that folder");
    expect(screen.getByText("Pick a folder or drive and try again.")).toBeTruthy();
    const ok = screen.getByRole("button", { name: "OK" });
    expect(document.activeElement).toBe(ok);
    fireEvent.click(ok);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a footer replaces the OK button", () => {
    render(
      <ModalDialog title="Delete" onClose={() => undefined} footer={<button>Cancel</button>}>
        <p>Sure?</p>
      </ModalDialog>,
    );
    expect(screen.queryByRole("button", { name: "OK" })).toBeNull();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeTruthy();
  });

  it("closes on Escape but not when the overlay is pressed", () => {
    const onClose = vi.fn();
    const { container } = render(
      <ModalDialog title="Notice" onClose={onClose}>
        <p>Body</p>
      </ModalDialog>,
    );
    fireEvent.mouseDown(container.querySelector(".modal-overlay")!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
