// One folder of the scan tree drawn as a squarified treemap, one tile per child.
import { useMemo, useState } from "preact/hooks";
import { formatSize } from "../../lib/format";
import { categoryColor } from "../../lib/labels";
import { nodeKey } from "../../lib/pathless";
import type { ScanNode } from "../../lib/types";
import { canvasSize, cutName, layoutChildren, tileLabel, type Tile } from "./layout";
import "./TreemapView.css";

export interface TreemapViewProps {
  node: ScanNode;
  removed: ReadonlySet<string>;
  selectedPath: string | null;
  onDrill: (node: ScanNode) => void;
  onSelect: (node: ScanNode) => void;
  onContext: (node: ScanNode, x: number, y: number) => void;
  aspect?: number;
}

interface Hover {
  id: string;
  x: number;
  y: number;
}

export function TreemapView({ node, removed, selectedPath, onDrill, onSelect, onContext, aspect }: TreemapViewProps) {
  const { W, H } = canvasSize(aspect);
  const tiles = useMemo(() => layoutChildren(node, { W, H }, removed), [node, removed, W, H]);
  const [hover, setHover] = useState<Hover | null>(null);

  if (tiles.length === 0) {
    return <div class="tm-empty">This folder is empty, or everything in it was removed.</div>;
  }

  return (
    <svg
      class="tm"
      viewBox={`0 0 ${W} ${H}`}
      style={{ aspectRatio: `${W} / ${H}` }}
      role="img"
      aria-label="Treemap of folder contents by size"
    >
      {tiles.map((tile) => {
        const id = nodeKey(tile.node);
        const hovered = hover !== null && hover.id === id && hover.x === tile.rect.x && hover.y === tile.rect.y;
        const selected = tile.node.path !== "" && tile.node.path === selectedPath;
        return (
          <TileShape
            key={id}
            tile={tile}
            highlighted={hovered || selected}
            onEnter={() => setHover({ id, x: tile.rect.x, y: tile.rect.y })}
            onLeave={() => setHover((h) => (h !== null && h.id === id ? null : h))}
            onClick={() => onSelect(tile.node)}
            onDblClick={() => {
              if (tile.node.children !== undefined) onDrill(tile.node);
            }}
            onContext={(e) => {
              e.preventDefault();
              onContext(tile.node, e.clientX, e.clientY);
            }}
          />
        );
      })}
    </svg>
  );
}

interface TileShapeProps {
  tile: Tile<ScanNode>;
  highlighted: boolean;
  onEnter: () => void;
  onLeave: () => void;
  onClick: () => void;
  onDblClick: () => void;
  onContext: (e: MouseEvent) => void;
}

function TileShape({ tile, highlighted, onEnter, onLeave, onClick, onDblClick, onContext }: TileShapeProps) {
  const { node, rect } = tile;
  const isFolder = node.children !== undefined;
  const label = tileLabel(rect);
  const labelColor = isFolder ? "var(--tile-label)" : "#ffffff";
  return (
    <g
      class="tm-tile"
      data-path={node.path}
      onMouseEnter={onEnter}
      onMouseLeave={onLeave}
      onClick={onClick}
      onDblClick={onDblClick}
      onContextMenu={onContext}
    >
      <rect
        x={rect.x + 1.5}
        y={rect.y + 1.5}
        width={Math.max(0, rect.w - 3)}
        height={Math.max(0, rect.h - 3)}
        rx={4}
        fill={isFolder ? "var(--tile-folder-solid)" : categoryColor(node.category)}
        fill-opacity={isFolder || highlighted ? 1 : 0.9}
        stroke={highlighted ? "var(--tile-hover)" : isFolder ? "var(--tile-folder-stroke)" : "none"}
        stroke-width={highlighted ? 2.5 : isFolder ? 1 : 0}
      />
      {label !== null && (
        <>
          <text
            x={rect.x + 8}
            y={rect.y + 16}
            font-size={12}
            font-weight={600}
            fill={labelColor}
            opacity={0.96}
            pointer-events="none"
          >
            {(isFolder ? "📁 " : "") + cutName(node.name, label.limit)}
          </text>
          {label.withSize && (
            <text x={rect.x + 8} y={rect.y + 32} font-size={11} fill={labelColor} opacity={0.8} pointer-events="none">
              {formatSize(node.size)}
            </text>
          )}
        </>
      )}
    </g>
  );
}
