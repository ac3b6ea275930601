// jsdom has no layout: give elements a box unless they or an ancestor are not displayed,
// so the focus trap's "rendered" filter behaves as in the web view.
import { afterEach } from "vitest";
import { cleanup } from "@testing-library/preact";

function displayed(element: Element): boolean {
  for (let node: Element | null = element; node; node = node.parentElement) {
    if (node instanceof HTMLElement && node.hidden) return false;
    if (getComputedStyle(node).display === "none") return false;
  }
  return element.isConnected;
}

// Tests that run in the node environment (the build check) have no DOM to prepare.
if (typeof Element !== "undefined") {
  Element.prototype.getClientRects = function (this: Element) {
    const rects = displayed(this) ? [new DOMRect(0, 0, 10, 10)] : [];
    return Object.assign(rects, { item: (i: number) => rects[i] ?? null }) as unknown as DOMRectList;
  };

  afterEach(() => {
    cleanup();
    localStorage.clear();
    document.documentElement.removeAttribute("data-theme");
  });
}
