// The scan tree's nodes without a path: a folder's "N smaller items" grouping node and the node
// standing for what lies below paths too long to record ("N items beyond the path limit"). Both
// are drawn like any child but can't be revealed, deleted, archived, selected or opened.

export type PathlessKind = "grouped" | "beyondPathLimit";

const beyondPathLimitEnding = " beyond the path limit";

/** Which kind of path-less node this is; null for a node with a path. */
export function pathlessKind(node: { name: string; path: string }): PathlessKind | null {
  if (node.path !== "") return null;
  return node.name.endsWith(beyondPathLimitEnding) ? "beyondPathLimit" : "grouped";
}

/**
 * A key for a node among its siblings: its path, or for a path-less node its name (the two kinds
 * differ by name). No path holds "\u0000", so the two never meet.
 */
export function nodeKey(node: { name: string; path: string }): string {
  return node.path !== "" ? node.path : `\u0000${node.name}`;
}
