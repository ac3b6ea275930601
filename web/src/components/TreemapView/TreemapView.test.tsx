import { describe, expect, it, vi, type Mock } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import type { ScanNode } from "../../lib/types";
import { TreemapView } from "./TreemapView";

const folder: ScanNode = {
  name: "root",
  path: "/r",
  size: 100,
  files: 4,
  children: [
    { name: "A very long folder name indeed", path: "/r/a", size: 60, files: 2, children: [] },
    { name: "clip.mp4", path: "/r/clip.mp4", size: 30, files: 1, category: "video" },
    { name: "2 smaller items", path: "", size: 6, files: 2, category: "other" },
    { name: "1 item beyond the path limit", path: "", size: 4, files: 1, category: "other" },
  ],
};

function draw(extra: Partial<Parameters<typeof TreemapView>[0]> = {}) {
  const props = {
    node: folder,
    removed: new Set<string>(),
    selectedPath: null,
    onDrill: vi.fn(),
    onSelect: vi.fn(),
    onContext: vi.fn(),
    ...extra,
  };
  render(<TreemapView {...props} />);
  return props;
}
const tile = (path: string) => document.querySelector(`[data-path="${path}"]`) as SVGGElement;
const rectOf = (path: string) => tile(path).querySelector("rect") as SVGRectElement;
const pathlessTiles = () => [...document.querySelectorAll('[data-path=""]')];

describe("TreemapView", () => {
  it("draws folders solid with a folder label and files in their category colour", () => {
    draw();
    const svg = screen.getByRole("img", { name: "Treemap of folder contents by size" });
    expect(svg.getAttribute("viewBox")).toBe("0 0 1000 600");
    expect(rectOf("/r/a").getAttribute("fill")).toBe("var(--tile-folder-solid)");
    expect(rectOf("/r/a").getAttribute("stroke")).toBe("var(--tile-folder-stroke)");
    // (0,0,600,600) inset by 1.5 on each side.
    expect([..."x y width height".split(" ")].map((a) => rectOf("/r/a").getAttribute(a))).toEqual(["1.5", "1.5", "597", "597"]);
    expect(rectOf("/r/clip.mp4").getAttribute("fill")).toBe("var(--cat-video)");
    expect(rectOf("/r/clip.mp4").getAttribute("fill-opacity")).toBe("0.9");
    expect(rectOf("").getAttribute("fill")).toBe("var(--cat-other)");
    const texts = [...tile("/r/a").querySelectorAll("text")].map((t) => t.textContent);
    expect(texts).toEqual(["📁 A very long folder name indeed", "60 B"]);
    // 400 wide: a limit of 57 characters; the file tile label is white.
    expect(tile("/r/clip.mp4").querySelector("text")?.getAttribute("fill")).toBe("#ffffff");
  });

  it("selects on click, drills folders on double click only, and reports secondary clicks", () => {
    const props = draw();
    fireEvent.click(tile("/r/a"));
    expect(props.onSelect).toHaveBeenCalledWith(folder.children?.[0]);
    fireEvent.dblClick(tile("/r/a"));
    fireEvent.dblClick(tile("/r/clip.mp4"));
    for (const t of pathlessTiles()) {
      fireEvent.click(t);
      fireEvent.dblClick(t);
    }
    expect(props.onDrill).toHaveBeenCalledTimes(1);
    // Both path-less children of the folder have a tile of their own.
    expect((props.onSelect as Mock<(n: ScanNode) => void>).mock.calls.slice(1).map(([n]) => n.name)).toEqual(["2 smaller items", "1 item beyond the path limit"]);
    const ev = fireEvent.contextMenu(tile(""), { clientX: 12, clientY: 34 });
    expect(ev).toBe(false); // the system menu is suppressed
    expect(props.onContext).toHaveBeenCalledWith(folder.children?.[2], 12, 34);
  });

  it("highlights the hovered tile and the selected path, never a path-less node by path", () => {
    draw({ selectedPath: "" });
    expect(pathlessTiles().map((t) => t.querySelector("rect")?.getAttribute("stroke"))).toEqual(["none", "none"]);
    fireEvent.mouseEnter(tile("/r/clip.mp4"));
    expect(rectOf("/r/clip.mp4").getAttribute("stroke")).toBe("var(--tile-hover)");
    expect(rectOf("/r/clip.mp4").getAttribute("fill-opacity")).toBe("1");
    fireEvent.mouseLeave(tile("/r/clip.mp4"));
    expect(rectOf("/r/clip.mp4").getAttribute("stroke")).toBe("none");
  });

  it("marks the selected tile", () => {
    draw({ selectedPath: "/r/a" });
    expect(rectOf("/r/a").getAttribute("stroke")).toBe("var(--tile-hover)");
    expect(rectOf("/r/a").getAttribute("stroke-width")).toBe("2.5");
  });

  it("shapes the canvas by the aspect ratio", () => {
    draw({ aspect: 2 });
    expect(screen.getByRole("img").getAttribute("viewBox")).toBe("0 0 1095 548");
  });

  it.each([
    ["a file", { name: "f", path: "/f", size: 5, files: 1 }],
    ["an empty folder", { ...folder, children: [] }],
    ["all removed but nothing else", { ...folder, children: folder.children?.slice(0, 2) }],
  ])("shows the empty state for %s", (_name, node) => {
    draw({ node: node as ScanNode, removed: new Set(["/r/a", "/r/clip.mp4"]) });
    expect(screen.getByText("This folder is empty, or everything in it was removed.")).toBeTruthy();
    expect(screen.queryByRole("img")).toBeNull();
  });
});
