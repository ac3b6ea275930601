// The interface scale: stored in local storage, applied as the web view's zoom factor.
import { invoke } from "./commandMap";

export const UiScaleSteps = [0.9, 1, 1.15, 1.3, 1.5, 1.75] as const;
export type UiScale = (typeof UiScaleSteps)[number];

export const uiScaleStorageKey = "ui-scale";

export function parseUiScale(stored: string | null): UiScale {
  if (stored === null) return 1;
  const value = Number(stored);
  return UiScaleSteps.find((step) => step === value) ?? 1;
}

/** The stored step; 1 when missing, not a step, or unreadable. */
export function readUiScale(): UiScale {
  try {
    return parseUiScale(localStorage.getItem(uiScaleStorageKey));
  } catch {
    return 1;
  }
}

/** Stores the step and asks the shell to zoom; both failures are swallowed and nothing is awaited. */
export function setUiScale(step: UiScale): void {
  try {
    localStorage.setItem(uiScaleStorageKey, String(step));
  } catch {
    // The zoom below still applies for this page.
  }
  invoke("plugin:webview|set_webview_zoom", { value: step }).catch(() => undefined);
}

/** The step `delta` places away from `current`, clamped to the ends (no wrap-around). */
export function stepFrom(current: number, delta: number): UiScale {
  let place = UiScaleSteps.findIndex((step) => step === current);
  if (place < 0) place = UiScaleSteps.indexOf(1);
  const next = Math.min(UiScaleSteps.length - 1, Math.max(0, place + delta));
  return UiScaleSteps[next] ?? 1;
}

/** What a key press does to the scale: a step delta, a reset, or nothing. */
export function zoomKeyAction(
  key: string,
  ctrlKey: boolean,
  metaKey: boolean,
): { delta: number } | { reset: true } | null {
  if (!ctrlKey && !metaKey) return null;
  if (key === "=" || key === "+") return { delta: 1 };
  if (key === "-" || key === "_") return { delta: -1 };
  if (key === "0") return { reset: true };
  return null;
}

/**
 * Puts the stored scale in force, then handles Ctrl/Cmd with "+", "-" and "0" on the whole window,
 * handing every key change to `onChange`. Returns the function that stops listening.
 */
export function installZoomKeys(onChange: (scale: UiScale) => void): () => void {
  setUiScale(readUiScale());
  const onKey = (event: KeyboardEvent) => {
    const action = zoomKeyAction(event.key, event.ctrlKey, event.metaKey);
    if (!action) return;
    event.preventDefault();
    const next = "reset" in action ? 1 : stepFrom(readUiScale(), action.delta);
    setUiScale(next);
    onChange(next);
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}
