// The colour theme preference: stored in local storage, applied as data-theme on the root element.

export type ThemePreference = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";

export const themeStorageKey = "pl:theme";
const darkQuery = "(prefers-color-scheme: dark)";

export function parseTheme(stored: string | null): ThemePreference {
  return stored === "light" || stored === "dark" || stored === "system" ? stored : "light";
}

export function resolveTheme(preference: ThemePreference, systemIsDark: boolean): ResolvedTheme {
  if (preference === "system") return systemIsDark ? "dark" : "light";
  return preference;
}

function darkMedia(): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(darkQuery) : null;
}

/** The stored preference; "light" when missing, unknown or unreadable. */
export function readTheme(): ThemePreference {
  try {
    return parseTheme(localStorage.getItem(themeStorageKey));
  } catch {
    return "light";
  }
}

export function applyTheme(preference: ThemePreference): void {
  const theme = resolveTheme(preference, darkMedia()?.matches ?? false);
  document.documentElement.setAttribute("data-theme", theme);
}

export function setTheme(preference: ThemePreference): void {
  try {
    localStorage.setItem(themeStorageKey, preference);
  } catch {
    // Storage refused: the choice still applies for this page.
  }
  applyTheme(preference);
}

/**
 * Applies the stored theme, then follows the system appearance while "system" is stored.
 * Runs for the life of the page; the returned function stops following (for tests).
 */
export function initTheme(): () => void {
  applyTheme(readTheme());
  const media = darkMedia();
  if (!media) return () => undefined;
  const onChange = () => {
    const preference = readTheme();
    if (preference === "system") applyTheme(preference);
  };
  media.addEventListener("change", onChange);
  return () => media.removeEventListener("change", onChange);
}
