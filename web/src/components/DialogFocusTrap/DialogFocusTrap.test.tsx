import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { useDialogFocusTrap } from "./DialogFocusTrap";

function Dialog({ onClose, children, backdrop = false }: { onClose: () => void; children?: ComponentChildren; backdrop?: boolean }) {
  const trap = useDialogFocusTrap("Test dialog", onClose);
  return (
    <div data-testid="backdrop" {...(backdrop ? trap.backdrop : {})}>
      <div {...trap.dialog}>{children}</div>
    </div>
  );
}

// Opens the dialog from a button, as views do, so focus can return to it.
function Page({ children, onClose }: { children?: ComponentChildren; onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      <button>Behind</button>
      {open && (
        <Dialog
          onClose={() => {
            onClose?.();
            setOpen(false);
          }}
        >
          {children}
        </Dialog>
      )}
    </>
  );
}

// fireEvent returns false when the default action was suppressed.
const tab = (shiftKey = false) => !fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey });

function openFromButton(children?: ComponentChildren, onClose?: () => void) {
  render(<Page onClose={onClose}>{children}</Page>);
  const opener = screen.getByText("Open");
  opener.focus();
  fireEvent.click(opener);
  return opener;
}

describe("DialogFocusTrap", () => {
  it("gives the dialog its attributes and focuses the first focusable element", () => {
    openFromButton(
      <>
        <p>Text</p>
        <button>First</button>
        <button>Last</button>
      </>,
    );
    const dialog = screen.getByRole("dialog");
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("aria-label")).toBe("Test dialog");
    expect(dialog.getAttribute("tabindex")).toBe("-1");
    expect(document.activeElement).toBe(screen.getByText("First"));
  });

  it("wraps Tab from the last element and Shift+Tab from the first, and leaves the middle alone", () => {
    openFromButton(
      <>
        <button>First</button>
        <input aria-label="Middle" />
        <button>Last</button>
      </>,
    );
    const [first, middle, last] = [screen.getByText("First"), screen.getByLabelText("Middle"), screen.getByText("Last")];

    expect(tab(true)).toBe(true);
    expect(document.activeElement).toBe(last);
    expect(tab()).toBe(true);
    expect(document.activeElement).toBe(first);

    middle.focus();
    expect(tab()).toBe(false);
    expect(tab(true)).toBe(false);
    expect(document.activeElement).toBe(middle);
  });

  it("skips hidden, disabled and tabindex -1 elements", () => {
    openFromButton(
      <>
        <button disabled>Disabled</button>
        <button style={{ display: "none" }}>Hidden</button>
        <div hidden>
          <a href="#x">Inside hidden</a>
        </div>
        <span tabIndex={-1}>Not in order</span>
        <input type="hidden" />
        <a href="#y">Link</a>
        <span tabIndex={0}>Tabbable</span>
      </>,
    );
    const link = screen.getByText("Link");
    const tabbable = screen.getByText("Tabbable");
    expect(document.activeElement).toBe(link);
    expect(tab(true)).toBe(true);
    expect(document.activeElement).toBe(tabbable);
    expect(tab()).toBe(true);
    expect(document.activeElement).toBe(link);
  });

  it("keeps focus on the dialog when nothing inside can take it", () => {
    openFromButton(<p>Only text</p>);
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(dialog);
    expect(tab()).toBe(true);
    expect(tab(true)).toBe(true);
    expect(document.activeElement).toBe(dialog);
  });

  it("brings focus back in from outside, and from the dialog frame itself", () => {
    openFromButton(
      <>
        <button>First</button>
        <button>Last</button>
      </>,
    );
    screen.getByText("Behind").focus();
    expect(tab()).toBe(true);
    expect(document.activeElement).toBe(screen.getByText("First"));

    screen.getByText("Behind").focus();
    expect(tab(true)).toBe(true);
    expect(document.activeElement).toBe(screen.getByText("Last"));

    screen.getByRole("dialog").focus();
    expect(tab(true)).toBe(true);
    expect(document.activeElement).toBe(screen.getByText("Last"));
  });

  it("closes on Escape before handlers inside the page see it, and returns focus to the opener", () => {
    const inner = vi.fn();
    const onClose = vi.fn();
    const opener = openFromButton(<button onKeyDown={inner}>Inside</button>, onClose);
    fireEvent.keyDown(screen.getByText("Inside"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(inner).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("calls the latest close callback without setting up again", () => {
    const calls: string[] = [];
    const addListener = vi.spyOn(document, "addEventListener");
    const { rerender } = render(<Dialog onClose={() => calls.push("first")} />);
    rerender(<Dialog onClose={() => calls.push("second")} />);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(calls).toEqual(["second"]);
    expect(addListener.mock.calls.filter(([type]) => type === "keydown")).toHaveLength(1);
  });

  it("leaves other keys alone and stops listening once closed", () => {
    const onClose = vi.fn();
    const { unmount } = render(<Dialog onClose={onClose}><button>Only</button></Dialog>);
    expect(fireEvent.keyDown(document.body, { key: "Enter" })).toBe(true);
    unmount();
    expect(fireEvent.keyDown(document.body, { key: "Escape" })).toBe(true);
    expect(fireEvent.keyDown(document.body, { key: "Tab" })).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("backdrop closes only when pressed itself", () => {
    const onClose = vi.fn();
    render(<Dialog backdrop onClose={onClose}><button>Inside</button></Dialog>);
    const backdrop = screen.getByTestId("backdrop");
    expect(backdrop.getAttribute("role")).toBe("presentation");
    fireEvent.mouseDown(screen.getByText("Inside"));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("does not refocus an opener that left the document", () => {
    const outside = document.createElement("button");
    document.body.append(outside);
    outside.focus();
    const { unmount } = render(<Dialog onClose={() => undefined}><button>Inside</button></Dialog>);
    outside.remove();
    const focus = vi.spyOn(outside, "focus");
    unmount();
    expect(focus).not.toHaveBeenCalled();
  });
});

describe("two open dialogs", () => {
  it("Escape and Tab act on the one opened last, then on the one below it", () => {
    const closed: string[] = [];
    function Stack() {
      const [top, setTop] = useState(true);
      return (
        <>
          <Dialog onClose={() => closed.push("below")}>
            <button>Below</button>
          </Dialog>
          {top && (
            <Dialog
              onClose={() => {
                closed.push("top");
                setTop(false);
              }}
            >
              <button>Top</button>
            </Dialog>
          )}
        </>
      );
    }
    render(<Stack />);
    expect(document.activeElement).toBe(screen.getByText("Top"));
    expect(tab()).toBe(true);
    expect(document.activeElement).toBe(screen.getByText("Top"));

    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(closed).toEqual(["top"]);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(closed).toEqual(["top", "below"]);
  });
});
