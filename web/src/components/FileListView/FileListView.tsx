// The children of one folder as a table with resizable, movable, persisted columns.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { JSX } from "preact";
import { formatCount, formatSize, shortAgeText } from "../../lib/format";
import { categoryColor } from "../../lib/labels";
import { nodeKey } from "../../lib/pathless";
import type { ScanNode } from "../../lib/types";
import {
  columnByKey,
  loadColumnOrder,
  loadColumnWidths,
  reorderColumns,
  resizedWidth,
  saveColumnOrder,
  saveColumnWidths,
  type ColumnKey,
  type ColumnWidths,
  type SortKey,
} from "./columns";
import { shareOf, visibleRows, type ListFilters, type ListSort } from "./rows";
import "./FileListView.css";

export interface FileListViewProps {
  node: ScanNode;
  parentSize: number;
  removed: ReadonlySet<string>;
  filters: ListFilters;
  sort: ListSort;
  selectedPath: string | null;
  onSort: (key: SortKey) => void;
  onDrill: (node: ScanNode) => void;
  onSelect: (node: ScanNode) => void;
  onContext: (node: ScanNode, x: number, y: number) => void;
}

interface Resize {
  key: ColumnKey;
  startX: number;
  startWidth: number;
}

export function FileListView(props: FileListViewProps) {
  const { node, parentSize, removed, filters, sort, selectedPath } = props;
  const [widths, setWidths] = useState<ColumnWidths>(() => loadColumnWidths());
  const [order, setOrder] = useState<ColumnKey[]>(() => loadColumnOrder());
  const [dragged, setDragged] = useState<ColumnKey | null>(null);
  const resizeEnd = useRef<(() => void) | null>(null);
  const bodyRef = useRef<HTMLDivElement>(null);

  // Written back at once and on every change, so a repaired or default setting is stored whole.
  useEffect(() => saveColumnWidths(widths), [widths]);
  useEffect(() => saveColumnOrder(order), [order]);
  // A resize still running when the list goes away must not leave the page's cursor changed.
  useEffect(() => () => resizeEnd.current?.(), []);

  const rows = useMemo(() => visibleRows(node, removed, filters, sort), [node, removed, filters, sort]);

  const gridTemplate = order
    .map((k) => (k === "name" ? `minmax(${widths.name}px, 1fr)` : `${widths[k]}px`))
    .join(" ");
  const minWidth = order.reduce((s, k) => s + widths[k], 0);
  const gridStyle = { gridTemplateColumns: gridTemplate };

  const startResize = (key: ColumnKey, e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    resizeEnd.current?.();
    const state: Resize = { key, startX: e.clientX, startWidth: widths[key] };
    const body = document.body;
    const previousCursor = body.style.cursor;
    const previousSelect = body.style.userSelect;
    body.style.cursor = "col-resize";
    body.style.userSelect = "none";
    const onMove = (ev: MouseEvent) => {
      const w = resizedWidth(state.key, state.startWidth, state.startX, ev.clientX);
      setWidths((cur) => (cur[state.key] === w ? cur : { ...cur, [state.key]: w }));
    };
    const end = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", end);
      body.style.cursor = previousCursor;
      body.style.userSelect = previousSelect;
      resizeEnd.current = null;
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", end);
    resizeEnd.current = end;
  };

  const selectedShown = rows.some((r) => r.path !== "" && r.path === selectedPath);

  // The row where the current click sequence began. A double click acts once, on that row: once its
  // first click has opened a folder, its later clicks land on the opened folder's rows and do nothing.
  const gestureRow = useRef<string | null>(null);
  const clickRow = (e: MouseEvent, row: ScanNode) => {
    if (e.detail <= 1) gestureRow.current = nodeKey(row);
    else if (gestureRow.current !== nodeKey(row)) return;
    props.onSelect(row);
  };
  const doubleClickRow = (row: ScanNode) => {
    if (row.children !== undefined && gestureRow.current === nodeKey(row)) props.onDrill(row);
  };
  const openFromName = (e: MouseEvent, row: ScanNode) => {
    e.stopPropagation();
    gestureRow.current = null;
    if (e.detail <= 1) props.onDrill(row);
  };

  const focusRow = (index: number) => {
    const target = rows[index];
    if (!target) return;
    props.onSelect(target);
    const el = bodyRef.current?.querySelector<HTMLElement>(`[data-row="${index}"]`);
    el?.focus();
  };

  const onRowKey = (e: KeyboardEvent, index: number, row: ScanNode) => {
    switch (e.key) {
      case "Enter":
        e.preventDefault();
        if (row.children !== undefined) props.onDrill(row);
        else props.onSelect(row);
        return;
      case " ":
        e.preventDefault();
        props.onSelect(row);
        return;
      case "ArrowDown":
        e.preventDefault();
        focusRow(Math.min(rows.length - 1, index + 1));
        return;
      case "ArrowUp":
        e.preventDefault();
        focusRow(Math.max(0, index - 1));
        return;
      case "Home":
        e.preventDefault();
        focusRow(0);
        return;
      case "End":
        e.preventDefault();
        focusRow(rows.length - 1);
        return;
      default:
        return;
    }
  };

  return (
    <div class="fl">
      <div class="fl-inner" style={{ minWidth: `${minWidth}px` }}>
        <div class="fl-head fl-grid" style={gridStyle}>
          {order.map((key) => {
            const col = columnByKey(key);
            const arrow = col.sortKey !== null && col.sortKey === sort.key ? (sort.dir === "asc" ? " ↑" : " ↓") : "";
            return (
              <div
                key={key}
                class={`fl-hcell ${col.align === "end" ? "end" : ""} ${dragged === key ? "dragging" : ""} ${col.sortKey === null ? "grab" : ""}`}
                title="Drag to reorder"
                draggable
                data-col={key}
                onDragStart={(e: JSX.TargetedDragEvent<HTMLDivElement>) => {
                  setDragged(key);
                  if (e.dataTransfer) {
                    e.dataTransfer.effectAllowed = "move";
                    e.dataTransfer.setData("text/plain", key);
                  }
                }}
                onDragOver={(e: JSX.TargetedDragEvent<HTMLDivElement>) => {
                  e.preventDefault();
                  if (e.dataTransfer) e.dataTransfer.dropEffect = "move";
                }}
                onDrop={(e: JSX.TargetedDragEvent<HTMLDivElement>) => {
                  e.preventDefault();
                  if (dragged !== null && dragged !== key) setOrder((o) => reorderColumns(o, dragged, key));
                }}
                onDragEnd={() => setDragged(null)}
              >
                {col.sortKey !== null ? (
                  <button type="button" class="fl-sort" onClick={() => props.onSort(col.sortKey as SortKey)}>
                    {col.title + arrow}
                  </button>
                ) : (
                  <span class="fl-htitle">{col.title}</span>
                )}
                <span
                  class="fl-resize"
                  title="Drag to resize"
                  draggable={false}
                  onMouseDown={(e) => startResize(key, e)}
                  onClick={(e) => e.stopPropagation()}
                  onDragStart={(e) => {
                    e.preventDefault();
                    e.stopPropagation();
                  }}
                />
              </div>
            );
          })}
        </div>
        {rows.length === 0 ? (
          <div class="fl-none">Nothing here matches these filters.</div>
        ) : (
          <div class="fl-body" role="listbox" aria-label="Files and folders" ref={bodyRef}>
            {rows.map((row, index) => {
              const selected = row.path !== "" && row.path === selectedPath;
              // The first row stands in as the list's tab stop while no shown row is selected.
              const tabbable = selected || (index === 0 && !selectedShown);
              return (
                <div
                  key={nodeKey(row)}
                  class={selected ? "fl-row fl-grid selected" : "fl-row fl-grid"}
                  style={gridStyle}
                  role="option"
                  aria-selected={selected}
                  tabIndex={tabbable ? 0 : -1}
                  data-row={index}
                  onClick={(e) => clickRow(e, row)}
                  onDblClick={() => doubleClickRow(row)}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    props.onContext(row, e.clientX, e.clientY);
                  }}
                  onKeyDown={(e) => onRowKey(e, index, row)}
                >
                  {order.map((key) => (
                    <Cell key={key} col={key} row={row} parentSize={parentSize} onOpen={openFromName} />
                  ))}
                </div>
              );
            })}
          </div>
        )}
      </div>
    </div>
  );
}

function Cell({
  col,
  row,
  parentSize,
  onOpen,
}: {
  col: ColumnKey;
  row: ScanNode;
  parentSize: number;
  onOpen: (e: MouseEvent, node: ScanNode) => void;
}) {
  switch (col) {
    case "name": {
      const isFolder = row.children !== undefined;
      return (
        <div class="fl-cell fl-name">
          <span
            class="fl-dot"
            style={{ background: isFolder ? "var(--muted)" : categoryColor(row.category) }}
          />
          {isFolder ? (
            <button
              type="button"
              class="fl-open"
              title={`Open ${row.name}`}
              tabIndex={-1}
              onClick={(e) => onOpen(e, row)}
            >
              <span class="fl-ellipsis">📁 {row.name}</span>
              <span class="fl-chev">›</span>
            </button>
          ) : (
            <span class="fl-ellipsis" title={row.path !== "" ? row.path : row.name}>
              {row.name}
            </span>
          )}
        </div>
      );
    }
    case "size":
      return <div class="fl-cell end">{formatSize(row.size)}</div>;
    case "pct": {
      const share = shareOf(row.size, parentSize);
      return (
        <div class="fl-cell end fl-pct">
          <span class="fl-bar">
            <span class="fl-bar-fill" style={{ width: `${Math.min(100, share)}%` }} />
          </span>
          <span class="fl-pct-text">{`${Math.round(share)}%`}</span>
        </div>
      );
    }
    case "files":
      return <div class="fl-cell end">{formatCount(row.files)}</div>;
    case "mod":
      return <div class="fl-cell end">{shortAgeText(row.modified)}</div>;
  }
}
