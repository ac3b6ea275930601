// Category and age labels and the category colours, which follow the theme through style variables.
import type { AgeKey, CategoryKey } from "./types";

export const categoryKeys: readonly CategoryKey[] = [
  "video",
  "image",
  "audio",
  "pdf",
  "document",
  "archive",
  "code",
  "app",
  "other",
];

const categoryLabels: Record<CategoryKey, string> = {
  video: "Video",
  image: "Images",
  audio: "Audio",
  pdf: "PDF",
  document: "Documents",
  archive: "Archives",
  code: "Code",
  app: "Apps & installers",
  other: "Other",
};

export const ageKeys: readonly AgeKey[] = ["month", "halfYear", "year", "twoYears", "older"];

const ageLabels: Record<AgeKey, string> = {
  month: "This month",
  halfYear: "1 to 6 months",
  year: "6 to 12 months",
  twoYears: "1 to 2 years",
  older: "Over 2 years",
};

// Own keys only, so names such as "constructor" never reach Object.prototype.
function isCategory(key: string | null | undefined): key is CategoryKey {
  return typeof key === "string" && Object.prototype.hasOwnProperty.call(categoryLabels, key);
}

/** The category's label; "Other" for any key not in the table, including a missing one. */
export function categoryLabel(key: string | null | undefined): string {
  return isCategory(key) ? categoryLabels[key] : categoryLabels.other;
}

/** The category's colour as a style value, e.g. "var(--cat-video)"; other's for unknown keys. */
export function categoryColor(key: string | null | undefined): string {
  return `var(--cat-${isCategory(key) ? key : "other"})`;
}

/** The age bucket's label; an unknown key is shown as itself. */
export function ageLabel(key: string): string {
  return Object.prototype.hasOwnProperty.call(ageLabels, key) ? ageLabels[key as AgeKey] : key;
}
