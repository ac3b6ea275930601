import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport, type Transport } from "../../lib/bridge";
import { rehearseResultViews } from "./rehearsal";

describe("rehearseResultViews", () => {
  let restore: Transport | null = null;
  afterEach(() => {
    if (restore) setTransport(restore);
    restore = null;
  });

  it("leaves nothing in the document and asks the back end nothing", () => {
    const calls: string[] = [];
    restore = setTransport(async (cmd) => {
      calls.push(cmd);
      return null;
    });
    document.body.innerHTML = '<div id="root"><p>page</p></div>';
    const before = document.body.innerHTML;
    const observer = new MutationObserver(() => undefined);
    observer.observe(document.body, { childList: true, subtree: true });

    rehearseResultViews();

    const seen = observer.takeRecords().flatMap((r) => [...r.addedNodes]);
    observer.disconnect();
    expect(document.body.innerHTML).toBe(before);
    expect(calls).toEqual([]);
    // It did draw the page, on a stage hidden from everyone.
    const stage = seen.find((n) => n instanceof HTMLElement && n.classList.contains("view-rehearsal")) as HTMLElement;
    expect(stage.getAttribute("aria-hidden")).toBe("true");
    expect(stage.inert).toBe(true);
    expect(seen.some((n) => n instanceof HTMLElement && n.classList.contains("ex"))).toBe(true);
    expect(stage.childNodes.length).toBe(0);  // taken down again
  });

  it("drops a failure inside it", () => {
    const host = document.createElement("div");
    document.body.appendChild(host);
    const broken = vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(() => {
      throw new Error("layout failed");
    });
    try {
      expect(() => rehearseResultViews(host)).not.toThrow();
    } finally {
      broken.mockRestore();
    }
    expect(host.childNodes.length).toBe(0);
  });
});
