import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import type { DeleteResult, ScanResult } from "../../lib/types";
import { scanFixture } from "../AppShell/fixture";
import { InsightsCard } from "./InsightsCard";
import { barFill, shareText } from "./bars";

const rows = () => [...document.querySelectorAll(".ins-bar-label, .ins-item-name")].map((r) => r.textContent);

describe("InsightsCard", () => {
  it("shows bars by type, age and extension against the scanned total", () => {
    render(<InsightsCard result={scanFixture()} removed={new Set()} requestDelete={vi.fn()} onRemoved={vi.fn()} />);
    expect(rows()).toEqual(["Video", "Archives", "PDF", "Other"]);
    expect(document.querySelector(".ins-bar-figure")?.textContent).toBe("572 MB · 60%");
    fireEvent.click(screen.getByRole("tab", { name: "By age" }));
    expect(rows()).toEqual(["This month (1 files)", "1 to 6 months (1 files)", "1 to 2 years (1 files)", "Over 2 years (1 files)"]);
    fireEvent.click(screen.getByRole("tab", { name: "By file type" }));
    expect(rows()).toEqual([".mp4 (1)", ".zip (1)"]);
  });

  it.each([
    [0.4, "<1", 2],
    [0, "0", 2],
    [1, "1", 2],
    [50.5, "51", 50.5],
  ])("a share of %d reads %s with a bar of %d%", (share, text, fill) => {
    expect(shareText(share)).toBe(text);
    expect(barFill(share)).toBe(fill);
  });

  it("drops removed items from the lists and deletes through the dialog, hiding only what went", () => {
    const result: ScanResult = scanFixture();
    result.biggest = Array.from({ length: 45 }, (_, i) => ({ name: `f${i}`, path: `/f${i}`, size: 100 - i, category: "video" }));
    const removed = new Set(Array.from({ length: 20 }, (_, i) => `/f${i}`));
    let done: (r: DeleteResult) => void = () => undefined;
    const requestDelete = vi.fn((_p: string[], _b: number, cb: (r: DeleteResult) => void) => {
      done = cb;
    });
    const onRemoved = vi.fn();
    render(<InsightsCard result={result} removed={removed} requestDelete={requestDelete} onRemoved={onRemoved} />);
    fireEvent.click(screen.getByRole("tab", { name: "Biggest files" }));
    expect(rows()).toHaveLength(25);
    fireEvent.click(screen.getAllByRole("button", { name: "Delete" })[0] as HTMLElement);
    expect(requestDelete).toHaveBeenCalledWith(["/f20"], 80, expect.any(Function));
    done({ deleted: 0, failed: ["/f20"] });
    expect(onRemoved).not.toHaveBeenCalled();
    done({ deleted: 1, failed: [] });
    expect(onRemoved).toHaveBeenCalledWith(["/f20"]);
  });

  it("shows five empty tabs for an empty scan", () => {
    const empty: ScanResult = {
      ...scanFixture(),
      totalSize: 0,
      byCategory: {},
      byExtension: [],
      biggest: [],
      biggestFolders: [],
      byAge: scanFixture().byAge.map((a) => ({ ...a, size: 0, count: 0 })),
      quickWins: [],
    };
    render(<InsightsCard result={empty} removed={new Set()} requestDelete={vi.fn()} onRemoved={vi.fn()} />);
    for (const tab of ["By type", "By age", "By file type", "Biggest folders", "Biggest files"]) {
      fireEvent.click(screen.getByRole("tab", { name: tab }));
      expect(rows()).toEqual([]);
    }
  });
});
