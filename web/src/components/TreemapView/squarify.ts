// Squarified treemap layout: pure geometry, no knowledge of scan nodes.

export interface LayoutItem {
  value: number;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Placed<T extends LayoutItem> {
  item: T;
  rect: Rect;
}

/** Worst aspect ratio of a row of areas laid against a side of the given length. */
export function worstRatio(row: readonly number[], side: number): number {
  let s = 0;
  let rmax = -Infinity;
  let rmin = Infinity;
  for (const a of row) {
    s += a;
    if (a > rmax) rmax = a;
    if (a < rmin) rmin = a;
  }
  const side2 = side * side;
  return Math.max((side2 * rmax) / (s * s), (s * s) / (side2 * rmin));
}

/** Places the items with a positive value in the rectangle, largest first, in placement order. */
export function squarify<T extends LayoutItem>(items: readonly T[], rect: Rect): Placed<T>[] {
  // Array.prototype.sort is stable, so equal values keep their input order.
  const kept = items.filter((it) => it.value > 0).sort((a, b) => b.value - a.value);
  let total = 0;
  for (const it of kept) total += it.value;
  if (total <= 0 || rect.w <= 0 || rect.h <= 0) return [];

  const scale = (rect.w * rect.h) / total;
  const entries = kept.map((item) => ({ item, area: item.value * scale }));
  const out: Placed<T>[] = [];
  const free: Rect = { ...rect };
  let i = 0;
  while (i < entries.length) {
    const side = Math.min(free.w, free.h);
    const row: { item: T; area: number }[] = [];
    const areas: number[] = [];
    for (; i < entries.length; i += 1) {
      const next = entries[i] as { item: T; area: number };
      // A tie takes the item; only a strictly worse ratio closes the row.
      if (row.length > 0 && worstRatio([...areas, next.area], side) > worstRatio(areas, side)) break;
      row.push(next);
      areas.push(next.area);
    }
    let rowArea = 0;
    for (const a of areas) rowArea += a;

    if (free.w >= free.h) {
      const t = rowArea / free.h;
      let y = free.y;
      for (const e of row) {
        const h = t === 0 ? 0 : e.area / t;
        out.push({ item: e.item, rect: { x: free.x, y, w: t, h } });
        y += h;
      }
      free.x += t;
      free.w -= t;
    } else {
      const t = rowArea / free.w;
      let x = free.x;
      for (const e of row) {
        const w = t === 0 ? 0 : e.area / t;
        out.push({ item: e.item, rect: { x, y: free.y, w, h: t } });
        x += w;
      }
      free.y += t;
      free.h -= t;
    }
  }
  return out;
}
