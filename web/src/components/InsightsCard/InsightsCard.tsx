// Whole-scan tallies in five tabs: by type, age and extension, and the biggest folders and files.
import { useState } from "preact/hooks";
import { formatCount, formatSize } from "../../lib/format";
import { ageLabel, categoryColor, categoryLabel } from "../../lib/labels";
import { reveal } from "../../lib/commands";
import type { ScanResult } from "../../lib/types";
import type { RequestDelete } from "../DeleteDialog/DeleteDialog";
import { removedPaths } from "../DeleteDialog/texts";
import { barFill, barShare, categoryBars, InsightsTabs, shareText, shownEntries, type InsightsTab } from "./bars";
import "./InsightsCard.css";

export interface InsightsCardProps {
  result: ScanResult;
  removed: ReadonlySet<string>;
  requestDelete: RequestDelete;
  onRemoved: (paths: string[]) => void;
}

export function BarRow({ label, color, size, total }: { label: string; color: string; size: number; total: number }) {
  const share = barShare(size, total);
  return (
    <div class="ins-bar">
      <div class="ins-bar-top">
        <span class="ins-dot" style={{ background: color }} />
        <span class="ins-bar-label">{label}</span>
        <span class="ins-bar-figure">
          {formatSize(size)} · {shareText(share)}%
        </span>
      </div>
      <div class="ins-track">
        <div class="ins-fill" style={{ width: `${barFill(share)}%`, background: color }} />
      </div>
    </div>
  );
}

export function InsightsCard({ result, removed, requestDelete, onRemoved }: InsightsCardProps) {
  const [tab, setTab] = useState<InsightsTab>("type");
  const total = result.totalSize;

  const remove = (path: string, size: number) =>
    requestDelete([path], size, (r) => {
      const gone = removedPaths([path], r);
      if (gone.length > 0) onRemoved(gone);
    });

  let body;
  switch (tab) {
    case "type":
      body = categoryBars(result).map((c) => (
        <BarRow key={c.key} label={categoryLabel(c.key)} color={categoryColor(c.key)} size={c.size} total={total} />
      ));
      break;
    case "age":
      body = result.byAge
        .filter((a) => a.size > 0)
        .map((a) => (
          <BarRow
            key={a.key}
            label={`${ageLabel(a.key)} (${formatCount(a.count)} files)`}
            color="var(--brand)"
            size={a.size}
            total={total}
          />
        ));
      break;
    case "ext":
      body = result.byExtension.map((e) => (
        <BarRow
          key={e.ext}
          label={`.${e.ext} (${formatCount(e.count)})`}
          color="var(--brand)"
          size={e.size}
          total={total}
        />
      ));
      break;
    case "folders":
      body = shownEntries(result.biggestFolders, removed).map((f) => (
        <ItemRow
          key={f.path}
          name={`📁 ${f.name}`}
          path={f.path}
          size={f.size}
          color="var(--muted)"
          onDelete={() => remove(f.path, f.size)}
        />
      ));
      break;
    case "files":
      body = shownEntries(result.biggest, removed).map((f) => (
        <ItemRow
          key={f.path}
          name={f.name}
          path={f.path}
          size={f.size}
          color={categoryColor(f.category)}
          onDelete={() => remove(f.path, f.size)}
        />
      ));
      break;
  }

  return (
    <section class="card ins">
      <div class="ins-head">
        <h3 class="card-title">Insights</h3>
        <div class="ins-tabs" role="tablist">
          {InsightsTabs.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              aria-selected={t.key === tab}
              class={t.key === tab ? "ins-tab on" : "ins-tab"}
              onClick={() => setTab(t.key)}
            >
              {t.label}
            </button>
          ))}
        </div>
      </div>
      <div class="ins-body" role="tabpanel">
        {body}
      </div>
    </section>
  );
}

function ItemRow(props: { name: string; path: string; size: number; color: string; onDelete: () => void }) {
  return (
    <div class="ins-item">
      <span class="ins-dot" style={{ background: props.color }} />
      <div class="ins-item-text">
        <div class="ins-item-name">{props.name}</div>
        <div class="ins-item-path">{props.path}</div>
      </div>
      <span class="ins-item-size">{formatSize(props.size)}</span>
      <button type="button" class="btn btn-sm btn-outline" onClick={() => reveal(props.path).catch(() => undefined)}>
        Show
      </button>
      <button type="button" class="btn btn-sm btn-danger" onClick={props.onDelete}>
        Delete
      </button>
    </div>
  );
}
