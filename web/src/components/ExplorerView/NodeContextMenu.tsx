// The menu a secondary click opens on a tile or a row.
import { useEffect, useRef } from "preact/hooks";
import { reveal } from "../../lib/commands";
import { pathlessKind, type PathlessKind } from "../../lib/pathless";
import { fileManagerName, moveToTrashLabel } from "../../lib/platform";
import type { ScanNode } from "../../lib/types";

export interface ContextMenuState {
  node: ScanNode;
  x: number;
  y: number;
}

// What a path-less node's menu says in place of the actions it can't have.
const pathlessNote: Record<PathlessKind, string> = {
  grouped: "Grouped smaller items",
  beyondPathLimit: "Paths too long to name",
};

export interface NodeContextMenuProps {
  menu: ContextMenuState;
  onClose: () => void;
  onDelete: (node: ScanNode) => void;
  onArchive: (node: ScanNode) => void;
}

export function NodeContextMenu({ menu, onClose, onDelete, onArchive }: NodeContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    ref.current?.querySelector<HTMLButtonElement>("button:not([disabled])")?.focus();
  }, [menu]);
  const run = (action: () => void) => () => {
    onClose();
    action();
  };
  const { node } = menu;
  const pathless = pathlessKind(node);
  return (
    <>
      <div
        class="ex-menu-layer"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        class="ex-menu"
        role="menu"
        ref={ref}
        style={{ left: `${menu.x}px`, top: `${menu.y}px` }}
        onKeyDown={(e) => {
          if (e.key === "Escape") onClose();
        }}
      >
        {pathless === null ? (
          <>
            <button type="button" role="menuitem" onClick={run(() => onArchive(node))}>
              Archive to Drive
            </button>
            <button type="button" role="menuitem" onClick={run(() => void reveal(node.path).catch(() => undefined))}>
              Show in {fileManagerName}
            </button>
            <button type="button" role="menuitem" class="danger" onClick={run(() => onDelete(node))}>
              {moveToTrashLabel}
            </button>
          </>
        ) : (
          <button type="button" role="menuitem" disabled>
            {pathlessNote[pathless]}
          </button>
        )}
      </div>
    </>
  );
}
