// Which elements inside a dialog take part in Tab cycling.

export const focusableSelector = [
  "a[href]",
  "button:not([disabled])",
  'input:not([disabled]):not([type="hidden"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(", ");

// Elements without a layout box (display: none, hidden ancestors) cannot take focus by Tab.
function isRendered(element: HTMLElement): boolean {
  return element.getClientRects().length > 0;
}

/** Focusable elements in document order: rendered ones, plus whichever has focus now. */
export function focusableElements(container: HTMLElement): HTMLElement[] {
  const active = container.ownerDocument.activeElement;
  return Array.from(container.querySelectorAll<HTMLElement>(focusableSelector)).filter(
    (element) => element === active || isRendered(element),
  );
}
