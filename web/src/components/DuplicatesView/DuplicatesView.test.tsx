import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { setTransport, type Transport } from "../../lib/bridge";
import type { DeleteResult, DupGroup } from "../../lib/types";
import { deferred, fakeShell, type FakeShell } from "../../test/fakeShell";
import { DuplicatesView } from "./DuplicatesView";

const MB = 1024 * 1024;
let shell: FakeShell;
let previous: Transport;
let searches: ReturnType<typeof deferred<DupGroup[]>>[];

beforeEach(() => {
  searches = [];
  shell = fakeShell({
    find_duplicates: () => {
      const search = deferred<DupGroup[]>();
      searches.push(search);
      return search.promise;
    },
    cancel_scan: () => Promise.reject("no scan"),
  });
  previous = setTransport(shell.transport);
});
afterEach(() => setTransport(previous));

const tenMegs = (): DupGroup => ({
  hash: "a".repeat(64),
  size: 10 * MB,
  wasted: 20 * MB,
  files: ["one", "two", "three"].map((n) => ({ name: `${n}.iso`, path: `/data/${n}.iso` })),
});
const small = (): DupGroup => ({
  hash: "b".repeat(64),
  size: 2 * MB,
  wasted: 2 * MB,
  files: [
    { name: "x.bin", path: "/data/x.bin" },
    { name: "x.bin", path: "/data/copy/x.bin" },
  ],
});

const searchArgs = () => shell.calls.filter((c) => c.cmd === "find_duplicates").map((c) => c.args);
const text = (selector: string) => document.querySelector(selector)?.textContent;
const box = (path: string) => screen.getByRole("checkbox", { name: path }) as HTMLInputElement;
const deleteButton = () => screen.getByRole("button", { name: /^Delete selected/ }) as HTMLButtonElement;

async function show() {
  const props = { requestDelete: vi.fn(), onClose: vi.fn() };
  await act(async () => {
    render(<DuplicatesView rootPath="/data" {...props} />);
  });
  return props;
}

async function finish(index: number, groups: DupGroup[] | Error) {
  await act(async () => {
    if (groups instanceof Error) searches[index]!.reject(groups.message);
    else searches[index]!.resolve(groups);
    await new Promise((r) => setTimeout(r, 0));
  });
}

describe("DuplicatesView", () => {
  it("searches the scanned folder at 1 MB+ and shows how far the hashing has come", async () => {
    await show();
    expect(searchArgs()).toEqual([{ path: "/data", minSize: MB }]);
    expect(text(".stat .v")).toBe("/data");
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe(String(MB));
    expect(screen.getByText("Looking for duplicates…")).toBeTruthy();
    expect(screen.getByText("Scanning files…")).toBeTruthy();
    await act(async () => shell.emit("dupe-progress", [1234, 5678]));
    expect(screen.getByText(`Hashing ${(1234).toLocaleString()} of ${(5678).toLocaleString()} candidates`)).toBeTruthy();
  });

  it("lists the groups with every copy but the first selected", async () => {
    await show();
    await finish(0, [tenMegs(), small()]);
    expect(text(".dupe-head span")).toBe("2 groups · reclaim up to 22.0 MB");
    const top = document.querySelector(".dupe-group-top")!;
    expect(top.textContent).toBe("3 copies · 10.0 MB eachwasting 20.0 MB");
    expect(document.querySelectorAll(".keep-tag")).toHaveLength(2);
    expect(document.querySelector(".files .n")!.textContent).toBe("one.isosuggested keep");
    expect([box("/data/one.iso"), box("/data/two.iso"), box("/data/three.iso")].map((b) => b.checked)).toEqual([false, true, true]);
    expect(deleteButton().textContent).toBe("Delete selected (3 · 22.0 MB)");
    expect(shell.listened()).toEqual([]);
  });

  it("reads 1 group for one, and disables the button when nothing is ticked", async () => {
    await show();
    await finish(0, [small()]);
    expect(text(".dupe-head span")).toBe("1 group · reclaim up to 2.00 MB");
    fireEvent.click(box("/data/copy/x.bin"));
    expect(deleteButton().textContent).toBe("Delete selected (0 · 0 B)");
    expect(deleteButton().disabled).toBe(true);
  });

  it("hands the ticked paths in their order to the delete dialog and keeps what failed", async () => {
    const props = await show();
    await finish(0, [tenMegs(), small()]);
    fireEvent.click(box("/data/two.iso"));
    fireEvent.click(box("/data/one.iso"));
    fireEvent.click(deleteButton());
    expect(props.requestDelete).toHaveBeenCalledTimes(1);
    const [paths, bytes, onDone] = props.requestDelete.mock.calls[0] as [string[], number, (r: DeleteResult) => void];
    expect(paths).toEqual(["/data/three.iso", "/data/copy/x.bin", "/data/one.iso"]);
    expect(bytes).toBe(22 * MB);

    await act(async () => onDone({ deleted: 2, failed: ["/data/three.iso"] }));
    // The copy that failed stays, still ticked; the next copy becomes the suggested keep.
    expect(text(".dupe-head span")).toBe("1 group · reclaim up to 10.0 MB");
    expect(document.querySelector(".dupe-group-top")!.textContent).toBe("2 copies · 10.0 MB eachwasting 10.0 MB");
    expect(document.querySelector(".files .n")!.textContent).toBe("two.isosuggested keep");
    expect(box("/data/three.iso").checked).toBe(true);
    expect(deleteButton().textContent).toBe("Delete selected (1 · 10.0 MB)");

    fireEvent.click(deleteButton());
    const [, , last] = props.requestDelete.mock.calls[1] as [string[], number, (r: DeleteResult) => void];
    await act(async () => last({ deleted: 1, failed: [] }));
    expect(screen.getByText("No duplicates found")).toBeTruthy();
    expect(screen.getByText("Every file in this folder is unique.")).toBeTruthy();
  });

  it("a new minimum size searches again at once and never shows the earlier result", async () => {
    await show();
    await finish(0, [small()]);
    const choose = async (bytes: number) => {
      await act(async () => {
        fireEvent.change(screen.getByRole("combobox"), { target: { value: String(bytes) } });
      });
      expect(screen.getByText("Scanning files…")).toBeTruthy();
    };
    await choose(100 * MB);
    await choose(10 * MB);
    expect(searchArgs().map((a) => a.minSize)).toEqual([MB, 100 * MB, 10 * MB]);
    await finish(1, [tenMegs(), small()]);
    expect(screen.getByText("Looking for duplicates…")).toBeTruthy();
    await finish(2, [tenMegs()]);
    expect(text(".dupe-head span")).toBe("1 group · reclaim up to 20.0 MB");
  });

  it("a failed search ends in the empty result", async () => {
    await show();
    await finish(0, new Error("not a folder"));
    expect(screen.getByText("No duplicates found")).toBeTruthy();
  });

  it("Cancel stops the searches without waiting and leaves; Back to overview only leaves", async () => {
    const props = await show();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(shell.calls.some((c) => c.cmd === "cancel_scan")).toBe(true);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Back to overview" }));
    expect(props.onClose).toHaveBeenCalledTimes(2);
    expect(shell.calls.filter((c) => c.cmd === "cancel_scan")).toHaveLength(1);
  });

  it("every visit starts afresh at 1 MB+", async () => {
    await show();
    await act(async () => {
      fireEvent.change(screen.getByRole("combobox"), { target: { value: String(100 * MB) } });
    });
    cleanup();
    await show();
    expect(searchArgs().map((a) => a.minSize)).toEqual([MB, 100 * MB, MB]);
  });
});
