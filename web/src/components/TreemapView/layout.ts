// Turns one folder of the scan tree into treemap tiles on a canvas of a given shape.
import { squarify, type Rect } from "./squarify";

export interface TileNode {
  name: string;
  path: string;
  size: number;
  children?: readonly TileNode[];
}

export interface Tile<N extends TileNode> {
  node: N;
  rect: Rect;
}

export interface CanvasSize {
  W: number;
  H: number;
}

const BASE_W = 1000;
const BASE_H = 600;

/** Canvas of about 600,000 units shaped to the container's aspect ratio (width / height). */
export function canvasSize(aspect?: number | null): CanvasSize {
  if (aspect === undefined || aspect === null || !Number.isFinite(aspect) || aspect <= 0) {
    return { W: BASE_W, H: BASE_H };
  }
  const W = Math.round(Math.sqrt(BASE_W * BASE_H * aspect));
  const H = Math.round(W / aspect);
  return { W, H };
}

/** The tiles of a folder's children that are still present (a path-less node always is). */
export function layoutChildren<N extends TileNode>(
  node: { children?: readonly N[] },
  canvas: CanvasSize,
  removed: ReadonlySet<string>,
): Tile<N>[] {
  const items = (node.children ?? [])
    .filter((c) => c.path === "" || !removed.has(c.path))
    .map((c) => ({ value: c.size, node: c }));
  return squarify(items, { x: 0, y: 0, w: canvas.W, h: canvas.H }).map((p) => ({
    node: p.item.node,
    rect: p.rect,
  }));
}

/** The name cut to exactly `limit` characters with a trailing ellipsis when it is longer. */
export function cutName(name: string, limit: number): string {
  // Code points, so a cut never splits a surrogate pair.
  const chars = Array.from(name);
  if (chars.length <= limit) return name;
  return chars.slice(0, Math.max(0, limit - 1)).join("") + "…";
}

/** What a tile's label shows, or null when the tile is too small for one. */
export function tileLabel(
  rect: Rect,
): { limit: number; withSize: boolean } | null {
  if (!(rect.w > 48 && rect.h > 18)) return null;
  return { limit: Math.floor(rect.w / 7), withSize: rect.h > 36 && rect.w > 60 };
}
