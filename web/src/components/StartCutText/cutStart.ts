// Cutting a one-line text at its start, so that its end (a path's last folders and its name) stays readable.

export const Ellipsis = "…";

/** The text's characters as the reader sees them, so a cut never splits an emoji or an accent from its letter. */
export function graphemes(text: string): string[] {
  if (typeof Intl !== "undefined" && "Segmenter" in Intl) {
    return Array.from(new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text), (s) => s.segment);
  }
  return Array.from(text);
}

/**
 * The text itself when it fits; otherwise "…" followed by the longest end of it that fits, or "…" alone.
 * `fits` must be monotone: a shorter text never fits worse.
 */
export function cutStart(text: string, fits: (candidate: string) => boolean): string {
  if (fits(text)) return text;
  const parts = graphemes(text);
  // Find the smallest start that fits: 1 (all but the first character) to parts.length ("…" alone).
  let lo = 1;
  let hi = parts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (fits(Ellipsis + parts.slice(mid).join(""))) hi = mid;
    else lo = mid + 1;
  }
  return Ellipsis + parts.slice(lo).join("");
}
