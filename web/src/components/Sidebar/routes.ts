// The window's routes in sidebar order.

export type Route = "overview" | "map" | "list" | "reclaim" | "duplicates" | "archive";

export const routes: readonly { key: Route; label: string }[] = [
  { key: "overview", label: "Overview" },
  { key: "map", label: "Storage map" },
  { key: "list", label: "File list" },
  { key: "reclaim", label: "Reclaim space" },
  { key: "duplicates", label: "Duplicates" },
  { key: "archive", label: "Archive to Drive" },
];
