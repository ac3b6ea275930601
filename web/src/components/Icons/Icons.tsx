// Line icons of the sidebar routes and the overview rows, drawn in the current text colour.
import type { JSX } from "preact";

export type IconKey =
  | "overview"
  | "map"
  | "list"
  | "reclaim"
  | "duplicates"
  | "archive"
  | "broom"
  | "cloud"
  | "copy"
  | "disk";

function shapes(key: IconKey): JSX.Element {
  switch (key) {
    case "overview":
      return (
        <>
          <rect x="3" y="3" width="7" height="7" rx="1.5" />
          <rect x="14" y="3" width="7" height="7" rx="1.5" />
          <rect x="3" y="14" width="7" height="7" rx="1.5" />
          <rect x="14" y="14" width="7" height="7" rx="1.5" />
        </>
      );
    case "map":
      return (
        <>
          <rect x="3" y="3" width="18" height="18" rx="2" />
          <path d="M3 9h18M9 9v12" stroke-width="1.5" />
        </>
      );
    case "list":
      return <path d="M4 6h16M4 12h16M4 18h10" stroke-linecap="round" />;
    case "reclaim":
    case "broom":
      return <path d="M3 6h18M8 6V4h8v2M6 6l1 14h10l1-14" stroke-linecap="round" stroke-linejoin="round" />;
    case "duplicates":
      return (
        <>
          <rect x="8" y="8" width="12" height="12" rx="2" />
          <path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2" />
        </>
      );
    case "archive":
      return <path d="M12 16V4M8 8l4-4 4 4M4 14v6h16v-6" stroke-linecap="round" stroke-linejoin="round" />;
    case "cloud":
      return <path d="M4 17L9 8h6l5 9zM9 8l-3 9M15 8l3 9" />;
    case "copy":
      return (
        <>
          <rect x="9" y="9" width="12" height="12" rx="2" />
          <path d="M5 15V5a2 2 0 0 1 2-2h10" />
        </>
      );
    case "disk":
      return (
        <>
          <rect x="3" y="4" width="18" height="8" rx="2" />
          <rect x="3" y="14" width="18" height="6" rx="2" />
          <path d="M7 8h.01M7 17h.01" stroke-width="2.4" />
        </>
      );
  }
}

export function Icon({
  name,
  size = 17,
  strokeWidth,
  class: className,
}: {
  name: IconKey;
  size?: number;
  strokeWidth?: number;
  class?: string;
}) {
  const isSidebar = ["overview", "map", "list", "reclaim", "duplicates", "archive"].includes(name);
  return (
    <svg
      class={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width={strokeWidth ?? (isSidebar ? 1.8 : 1.7)}
      stroke-linecap={isSidebar ? undefined : "round"}
      stroke-linejoin={isSidebar ? undefined : "round"}
      aria-hidden="true"
      focusable="false"
    >
      {shapes(name)}
    </svg>
  );
}
