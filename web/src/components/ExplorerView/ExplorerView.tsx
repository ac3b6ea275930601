// The storage map and file list pages: scan summary, breadcrumbs, map or list, inspector, insights, quick wins.
import { useState } from "preact/hooks";
import { formatCount, formatSize } from "../../lib/format";
import { scannedSizeNote } from "../../lib/platform";
import { categoryLabel } from "../../lib/labels";
import type { DiskUsage, ScanNode, ScanResult } from "../../lib/types";
import type { ArchiveStatus } from "../ArchivePage/archive";
import type { RequestDelete } from "../DeleteDialog/DeleteDialog";
import { removedPaths } from "../DeleteDialog/texts";
import { FileListView } from "../FileListView/FileListView";
import { nextSort, type ListFilters, type ListSort } from "../FileListView/rows";
import type { SortKey } from "../FileListView/columns";
import { InsightsCard } from "../InsightsCard/InsightsCard";
import { QuickWinsCard } from "../QuickWinsCard/QuickWinsCard";
import { TreemapView } from "../TreemapView/TreemapView";
import { ageChoices, categoryChoices, sizeChoices } from "./inspect";
import { InspectorPanel } from "./InspectorPanel";
import { NodeContextMenu, type ContextMenuState } from "./NodeContextMenu";
import "./ExplorerView.css";

export interface ExplorerViewProps {
  result: ScanResult;
  path: ScanNode[];
  view: "map" | "list";
  disk: DiskUsage | null;
  removed: ReadonlySet<string>;
  archiveStatus: ReadonlyMap<string, ArchiveStatus>;
  onRemoved: (paths: string[]) => void;
  requestDelete: RequestDelete;
  onDrill: (node: ScanNode) => void;
  onCrumb: (index: number) => void;
  onRefresh: () => void;
  onScanAnother: () => void;
  onFindDupes: () => void;
  onArchive: (node: ScanNode) => void;
}

export function ExplorerView(props: ExplorerViewProps) {
  const { result, path, view, disk, removed } = props;
  const [selected, setSelected] = useState<ScanNode | null>(null);
  const [menu, setMenu] = useState<ContextMenuState | null>(null);
  const [filters, setFilters] = useState<ListFilters>({ minSize: 0, minAgeDays: 0, type: "all" });
  const [sort, setSort] = useState<ListSort>({ key: "size", dir: "desc" });

  const current = path[path.length - 1] ?? result.root;
  const inspected = selected ?? current;
  const atCurrent = inspected.path === current.path;

  const deleteNode = (node: ScanNode) => {
    if (node.path === "") return;
    const target = node.path;
    props.requestDelete([target], node.size, (r) => {
      if (removedPaths([target], r).length === 0) return;
      props.onRemoved([target]);
      setSelected((s) => (s !== null && s.path === target ? null : s));
    });
  };

  const openMenu = (node: ScanNode, x: number, y: number) => setMenu({ node, x, y });

  return (
    <div class="ex">
      <section class="card ex-summary">
        <Figure label="Scanned size" title={scannedSizeNote}>
          {formatSize(result.totalSize)}
        </Figure>
        <Figure label="Files">{formatCount(result.totalFiles)}</Figure>
        {disk !== null && (
          <>
            <Figure label="Disk size">{formatSize(disk.total)}</Figure>
            <Figure label="Used" title="Space used on the disk (disk size minus free). Includes system files the scan can't read, so it's higher than the scanned size.">
              {formatSize(disk.total - disk.free)}
            </Figure>
            <Figure label="Free">{formatSize(disk.free)}</Figure>
          </>
        )}
        <div class="ex-summary-actions">
          <button
            type="button"
            class="btn btn-sm btn-outline"
            title="Re-scan this folder to reflect deletions and other changes"
            onClick={props.onRefresh}
          >
            Refresh
          </button>
          <button type="button" class="btn btn-sm btn-outline" onClick={props.onScanAnother}>
            Scan another
          </button>
        </div>
      </section>

      <div class={view === "map" ? "ex-area ex-area-map" : "ex-area"}>
        <section class="card ex-main">
          <nav class="ex-crumbs" aria-label="Folder path">
            {path.length > 1 && (
              <button
                type="button"
                class="btn btn-sm btn-outline ex-up"
                title="Up one level"
                onClick={() => props.onCrumb(path.length - 2)}
              >
                ↑
              </button>
            )}
            {path.map((n, i) => (
              <span key={`${i}:${n.path}`} class="ex-crumb">
                {i > 0 && <span class="ex-sep">/</span>}
                {i === path.length - 1 ? (
                  <b>{n.name}</b>
                ) : (
                  <button type="button" class="linkbtn" onClick={() => props.onCrumb(i)}>
                    {n.name}
                  </button>
                )}
              </span>
            ))}
          </nav>
          {view === "list" && (
            <div class="ex-filters">
              <select
                aria-label="Size"
                value={String(filters.minSize)}
                onChange={(e) => setFilters({ ...filters, minSize: Number(e.currentTarget.value) })}
              >
                {sizeChoices.map((c) => (
                  <option key={c.value} value={String(c.value)}>
                    {c.label}
                  </option>
                ))}
              </select>
              <select
                aria-label="Age"
                value={String(filters.minAgeDays)}
                onChange={(e) => setFilters({ ...filters, minAgeDays: Number(e.currentTarget.value) })}
              >
                {ageChoices.map((c) => (
                  <option key={c.value} value={String(c.value)}>
                    {c.label}
                  </option>
                ))}
              </select>
              <select
                aria-label="Type"
                value={filters.type}
                onChange={(e) => setFilters({ ...filters, type: e.currentTarget.value })}
              >
                <option value="all">All types</option>
                {categoryChoices(result.byCategory).map((k) => (
                  <option key={k} value={k}>
                    {categoryLabel(k)}
                  </option>
                ))}
              </select>
            </div>
          )}
          {view === "map" ? (
            <TreemapView
              node={current}
              removed={removed}
              selectedPath={selected?.path ?? null}
              onDrill={props.onDrill}
              onSelect={setSelected}
              onContext={openMenu}
            />
          ) : (
            <FileListView
              node={current}
              parentSize={current.size}
              removed={removed}
              filters={filters}
              sort={sort}
              selectedPath={selected?.path ?? null}
              onSort={(key: SortKey) => setSort((s) => nextSort(s, key))}
              onDrill={props.onDrill}
              onSelect={setSelected}
              onContext={openMenu}
            />
          )}
        </section>
        {view === "map" && (
          <InspectorPanel
            item={inspected}
            totalSize={result.totalSize}
            atCurrent={atCurrent}
            onDelete={deleteNode}
            onArchive={props.onArchive}
            archiveStatus={props.archiveStatus}
          />
        )}
      </div>

      <div class="ex-bottom">
        <InsightsCard result={result} removed={removed} requestDelete={props.requestDelete} onRemoved={props.onRemoved} />
        <QuickWinsCard
          quickWins={result.quickWins}
          overlap={result}
          requestDelete={props.requestDelete}
          onRemoved={props.onRemoved}
          onCleared={props.onRefresh}
          onFindDupes={props.onFindDupes}
        />
      </div>

      {menu !== null && (
        <NodeContextMenu menu={menu} onClose={() => setMenu(null)} onDelete={deleteNode} onArchive={props.onArchive} />
      )}
    </div>
  );
}

function Figure({ label, title, children }: { label: string; title?: string; children: string }) {
  return (
    <div class="ex-figure" title={title}>
      <div class="ex-figure-label">{label}</div>
      <div class="ex-figure-value">{children}</div>
    </div>
  );
}
