import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { setTransport, type Transport } from "../../lib/bridge";
import type { ClearResult, DeleteResult, QuickWin } from "../../lib/types";
import { fakeShell, type FakeShell } from "../../test/fakeShell";
import { DeleteDialog, type DeleteRequest } from "../DeleteDialog/DeleteDialog";
import { ConfirmAfterMs } from "./confirmGuard";
import { QuickWinsCard } from "./QuickWinsCard";
import { useState } from "preact/hooks";

const GB = 1024 ** 3;
let shell: FakeShell;
let previous: Transport;
let clearReplies: Record<string, () => ClearResult | Promise<ClearResult>>;

beforeEach(() => {
  // Only the clock the confirmations read; the library's own timers run for real.
  vi.useFakeTimers({ toFake: ["Date"] });
  clearReplies = {};
  shell = fakeShell({
    clear_bucket: ({ key }) => (clearReplies[String(key)] ?? (() => ({ removed: 1, bytes: 1, failed: 0 })))(),
    reveal: () => Promise.reject("no file manager"),
  });
  previous = setTransport(shell.transport);
});
afterEach(() => {
  setTransport(previous);
  vi.useRealTimers();
});
/** The user reads the warning before the second press. */
const pause = (ms = ConfirmAfterMs) => vi.setSystemTime(Date.now() + ms);

const files = (n: number, prefix = "/t/f") =>
  Array.from({ length: n }, (_, i) => ({ name: `f${i}`, path: `${prefix}${i}`, size: 1000 * (n - i), modified: null }));
const win = (key: string, size: number, count: number, list = files(0)): QuickWin =>
  ({ key, size, count, files: list }) as QuickWin;
const cleared = () => shell.calls.filter((c) => c.cmd === "clear_bucket").map((c) => c.args.key);

function renderCard(quickWins: QuickWin[], extra: Partial<Parameters<typeof QuickWinsCard>[0]> = {}) {
  const props = {
    quickWins,
    overlap: { totalSize: 100 * GB },
    requestDelete: vi.fn(),
    onRemoved: vi.fn(),
    onCleared: vi.fn(),
    onFindDupes: vi.fn(),
    ...extra,
  };
  render(<QuickWinsCard {...props} />);
  return props;
}

describe("QuickWinsCard", () => {
  it("shows only the tidy line and the duplicates section without quick wins", () => {
    const props = renderCard([]);
    expect(screen.getByText("No obvious cleanup targets here. Looking tidy.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Find" }));
    expect(props.onFindDupes).toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "Review" })).toBeNull();
  });

  it("puts an unknown bucket under its own key in Worth a look first", () => {
    renderCard([win("mystery", 5, 2)]);
    expect(screen.getByText("Worth a look first")).toBeTruthy();
    expect(screen.getByText("mystery")).toBeTruthy();
    expect(screen.getByText("Review these before removing them")).toBeTruthy();
  });

  it("Clear all confirms first, then clears the safe buckets biggest first and rescans", async () => {
    const props = renderCard([win("tempCache", 3 * GB, 10), win("downloads", 2 * GB, 1), win("devCaches", 1 * GB, 5)]);
    fireEvent.click(screen.getByRole("button", { name: "Clear all" }));
    expect(cleared()).toEqual([]);
    expect(screen.getByRole("button", { name: "Clear 4.00 GB?" })).toBeTruthy();
    expect(screen.getByText(/Everything in this group goes to the Trash\./)).toBeTruthy();

    clearReplies.devCaches = () => ({ removed: 0, bytes: 0, failed: 12 });
    pause();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Clear 4.00 GB?" }));
    });
    expect(cleared()).toEqual(["tempCache", "devCaches"]);
    expect(props.onCleared).toHaveBeenCalledTimes(1);
  });

  it("totals each group and asks to clear the safe group counting shared files once", () => {
    renderCard([win("tempCache", 3 * GB, 10), win("devCaches", 2 * GB, 5), win("oldLarge", 4 * GB, 2), win("largeMedia", 3 * GB, 3)], {
      overlap: {
        totalSize: 10 * GB,
        quickWinCombos: [
          { keys: ["tempCache"], size: 2 * GB },
          { keys: ["tempCache", "devCaches"], size: 1 * GB },
          { keys: ["devCaches"], size: 1 * GB },
          { keys: ["oldLarge"], size: 2 * GB },
          { keys: ["oldLarge", "largeMedia"], size: 2 * GB },
          { keys: ["largeMedia"], size: 1 * GB },
        ],
      },
    });
    const totals = [...document.querySelectorAll(".qw-group-total")].map((t) => t.textContent);
    expect(totals).toEqual(["4.00 GB", "5.00 GB"]); // not 5 and 7
    fireEvent.click(screen.getByRole("button", { name: "Clear all" }));
    expect(screen.getByRole("button", { name: "Clear 4.00 GB?" })).toBeTruthy();
  });

  it.each([
    ["Clear all", "Clear 4.00 GB?", () => undefined],
    ["Clear entire category", "Yes, clear 4.00 GB", () => fireEvent.click(screen.getByRole("button", { name: "Review" }))],
  ])("%s ignores a second press within half a second of arming", async (arm, confirm, open) => {
    renderCard([win("tempCache", 4 * GB, 400, files(3))]);
    open();
    fireEvent.click(screen.getByRole("button", { name: arm }));
    // The rest of a double click, and a hasty press just before the half second is up.
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: confirm }));
      pause(ConfirmAfterMs - 1);
      fireEvent.click(screen.getByRole("button", { name: confirm }));
    });
    expect(cleared()).toEqual([]);
    expect(screen.getByRole("button", { name: confirm })).toBeTruthy();
    pause(1);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: confirm }));
    });
    expect(cleared()).toEqual(["tempCache"]);
  });

  it("stops at a rejected bucket, shows the message, and retries without a second confirmation", async () => {
    const props = renderCard([win("tempCache", 3 * GB, 10), win("devCaches", 1 * GB, 5)]);
    clearReplies.tempCache = () => Promise.reject("boom");
    fireEvent.click(screen.getByRole("button", { name: "Clear all" }));
    pause();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Clear 4.00 GB?" }));
    });
    expect(cleared()).toEqual(["tempCache"]);
    await screen.findByText("Could not clear those. Try again, or review them one by one.");
    expect(props.onCleared).not.toHaveBeenCalled();

    delete clearReplies.tempCache;
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Clear all" }));
    });
    expect(cleared()).toEqual(["tempCache", "tempCache", "devCaches"]);
    expect(props.onCleared).toHaveBeenCalledTimes(1);
  });
});

/** The card with the real delete dialog above it, as the root view draws them. */
function Host({ quickWins, trash }: { quickWins: QuickWin[]; trash: (paths: string[]) => DeleteResult }) {
  const [pending, setPending] = useState<DeleteRequest | null>(null);
  const [removed, setRemoved] = useState<string[]>([]);
  return (
    <>
      <div data-testid="removed">{removed.join(",")}</div>
      <QuickWinsCard
        quickWins={quickWins}
        overlap={{ totalSize: 1_000_000 }}
        requestDelete={(paths, bytes, onDone) => setPending({ paths, bytes, onDone })}
        onRemoved={(p) => setRemoved((r) => [...r, ...p])}
        onCleared={() => undefined}
        onFindDupes={() => undefined}
      />
      {pending && (
        <DeleteDialog
          request={pending}
          onCancel={() => setPending(null)}
          onConfirm={() => {
            setPending(null);
            pending.onDone(trash(pending.paths));
          }}
        />
      )}
    </>
  );
}

describe("ReviewDialog", () => {
  it("selects, moves the chosen files and hides those that did not fail", () => {
    const list = files(4);
    render(
      <Host
        quickWins={[win("downloads", 10_000, 4, list)]}
        trash={(paths) => ({ deleted: 2, failed: paths.filter((p) => p === "/t/f1") })}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Review" }));
    const dialog = screen.getByRole("dialog", { name: "Old downloads" });
    const move = () => within(dialog).getByRole("button", { name: /^Move / });
    expect((move() as HTMLButtonElement).disabled).toBe(true);
    expect(move().textContent).toBe("Move 0 to Trash (0 B)");
    expect(dialog.textContent).not.toContain("The list shows the largest");
    expect(within(dialog).queryByText("Clear entire category")).toBeNull();

    fireEvent.click(within(dialog).getByRole("checkbox", { name: "f0" }));
    fireEvent.click(within(dialog).getByRole("checkbox", { name: "f1" }));
    fireEvent.click(within(dialog).getByRole("checkbox", { name: "f2" }));
    expect(move().textContent).toBe("Move 3 to Trash (8.79 KB)");
    fireEvent.click(move());
    // The delete dialog lies above the review dialog; Escape closes only the delete dialog.
    const del = screen.getByRole("dialog", { name: "Delete these items?" });
    expect(del.textContent).toContain("3 items (8.79 KB) selected.");
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Delete these items?" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Old downloads" })).toBeTruthy();

    fireEvent.click(move());
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    expect(screen.getByTestId("removed").textContent).toBe("/t/f0,/t/f2");
    const names = within(dialog).getAllByRole("checkbox").map((c) => c.getAttribute("aria-label"));
    expect(names).toEqual([null, "f1", "f3"]);
    expect(move().textContent).toBe("Move 0 to Trash (0 B)");

    // Select all shown, then untick it.
    const all = within(dialog).getByRole("checkbox", { name: "Select all shown" }) as HTMLInputElement;
    fireEvent.click(all);
    expect(move().textContent).toBe("Move 2 to Trash (3.91 KB)");
    expect(all.checked).toBe(true);
    fireEvent.click(all);
    expect(move().textContent).toBe("Move 0 to Trash (0 B)");
  });

  it("reopening starts afresh; Escape and the backdrop close it", () => {
    render(<Host quickWins={[win("downloads", 3000, 2, files(2))]} trash={() => ({ deleted: 0, failed: [] })} />);
    fireEvent.click(screen.getByRole("button", { name: "Review" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "f0" }));
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Review" }));
    expect((screen.getByRole("checkbox", { name: "f0" }) as HTMLInputElement).checked).toBe(false);
    const overlay = screen.getByRole("dialog").parentElement as HTMLElement;
    fireEvent.mouseDown(overlay);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["everything failed keeps it open with the error", { removed: 0, bytes: 0, failed: 5 }, "Could not move these files. They may be in use.", false],
    ["a partial result closes it and rescans", { removed: 10, bytes: 10, failed: 5 }, null, true],
    ["a rejection keeps it open", "reject", "Something went wrong clearing this category.", false],
  ] as const)("clearing the whole bucket: %s", async (_name, reply, error, rescans) => {
    clearReplies.downloads = () => (reply === "reject" ? Promise.reject("x") : reply);
    const props = renderCard([win("downloads", 300_500 * 1000, 300_500, files(3))]);
    fireEvent.click(screen.getByRole("button", { name: "Review" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("The list shows the largest 3 (5.86 KB); the rest are smaller files.");
    expect(dialog.textContent).toContain("Reclaim the whole category: all 300,500 files, 287 MB.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Clear entire category" }));
    expect(cleared()).toEqual([]);
    expect(dialog.textContent).toContain("Move all 300,500 files (287 MB) to the Trash?");
    pause();
    await act(async () => {
      fireEvent.click(within(dialog).getByRole("button", { name: "Yes, clear 287 MB" }));
    });
    expect(cleared()).toEqual(["downloads"]);
    if (rescans) {
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(props.onCleared).toHaveBeenCalledTimes(1);
    } else {
      await waitFor(() => expect(screen.getByRole("dialog").textContent).toContain(error ?? ""));
      expect(within(screen.getByRole("dialog")).getByRole("button", { name: "Try again" })).toBeTruthy();
      expect(props.onCleared).not.toHaveBeenCalled();
    }
  });

  it("lists nothing left after every file was moved, and ignores a failed Show", async () => {
    render(<Host quickWins={[win("downloads", 1000, 1, files(1))]} trash={(paths) => ({ deleted: paths.length, failed: [] })} />);
    fireEvent.click(screen.getByRole("button", { name: "Review" }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Show" }));
    });
    fireEvent.click(screen.getByRole("checkbox", { name: "Select all shown" }));
    fireEvent.click(screen.getByRole("button", { name: /^Move 1/ }));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    expect(screen.getByText("Nothing left here.")).toBeTruthy();
    const all = screen.getByRole("checkbox", { name: "Select all shown" }) as HTMLInputElement;
    expect(all.checked).toBe(false);
  });
});
