// The root view: window state, routes, the scan flow, the volume refresh, deletions and the dialogs.
// The shared controls come first, so each view's own stylesheet can refine them.
import "../Controls/controls.css";
import { useEffect, useRef, useState } from "preact/hooks";
import { invoke } from "../../lib/commandMap";
import {
  cancelScan,
  deletePermanent,
  deleteToTrash,
  diskUsage,
  listDrives,
  pickFolder,
  scanWithProgress,
} from "../../lib/commands";
import { trashName } from "../../lib/platform";
import { installZoomKeys, readUiScale, setUiScale, type UiScale } from "../../lib/scale";
import { readTheme, setTheme, type ThemePreference } from "../../lib/theme";
import type { DeleteResult, DiskUsage, Progress, ScanNode, ScanResult } from "../../lib/types";
import { isUsagePingOn, sendUsagePingIfDue, setUsagePingOn } from "../../lib/usagePing";
import { fetchCurrentUser, fetchDriveUsage, signOut, type ApiUser, type DriveStorageUsage } from "../../lib/webApi";
import { archiveSingleFile, type ArchiveStatus } from "../ArchivePage/archive";
import { ArchivePage } from "../ArchivePage/ArchivePage";
import { DeleteDialog, type DeleteRequest } from "../DeleteDialog/DeleteDialog";
import { deleteFailedToast, deleteToast, type DeleteMode } from "../DeleteDialog/texts";
import { DuplicatesView } from "../DuplicatesView/DuplicatesView";
import { ExplorerView } from "../ExplorerView/ExplorerView";
import { ModalDialog } from "../ModalDialog/ModalDialog";
import { OverviewPage } from "../OverviewPage/OverviewPage";
import { QuickWinsCard } from "../QuickWinsCard/QuickWinsCard";
import { SettingsDialog } from "../SettingsDialog/SettingsDialog";
import { Sidebar } from "../Sidebar/Sidebar";
import type { Route } from "../Sidebar/routes";
import { SignInDialog } from "../SignInDialog/SignInDialog";
import { Toast } from "../Toast/Toast";
import { UpdateBar } from "../UpdateBar/UpdateBar";
import { NoScanYet, ScanningCard } from "./ScanViews";
import { rehearseResultViews } from "./rehearsal";
import { useToast } from "./useToast";
import "./AppShell.css";

export type ScanPhase = "idle" | "scanning" | "done";

export const scanFailedText = "Could not scan that location. Pick a folder or drive and try again.";

const emptyProgress: Progress = { files: 0, bytes: 0, path: "" };

export function AppShell() {
  const [route, setRoute] = useState<Route>("overview");
  const [phase, setPhase] = useState<ScanPhase>("idle");
  const [progress, setProgress] = useState<Progress>(emptyProgress);
  const [result, setResult] = useState<ScanResult | null>(null);
  const [rootPath, setRootPath] = useState("");
  const [disk, setDisk] = useState<DiskUsage | null>(null);
  const [drill, setDrill] = useState<ScanNode[]>([]);
  const [removed, setRemoved] = useState<ReadonlySet<string>>(() => new Set());
  const [scanError, setScanError] = useState<string | null>(null);
  const [toast, setToast] = useToast();
  const [archiveStatus, setArchiveStatus] = useState<ReadonlyMap<string, ArchiveStatus>>(() => new Map());
  const [version, setVersion] = useState("");
  const [drives, setDrives] = useState<string[]>([]);
  const [driveUsage, setDriveUsage] = useState<ReadonlyMap<string, DiskUsage | null>>(() => new Map());
  const [pending, setPending] = useState<DeleteRequest | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [signInOpen, setSignInOpen] = useState(false);
  const [theme, setThemeChoice] = useState<ThemePreference>(() => readTheme());
  const [scale, setScale] = useState<UiScale>(() => readUiScale());
  const [usagePing, setUsagePing] = useState<boolean>(() => isUsagePingOn());
  const [user, setUser] = useState<ApiUser | null>(null);
  const [storageUsage, setStorageUsage] = useState<DriveStorageUsage | null>(null);

  // Which scan a late reply belongs to: the volume measured after a scan must not land on a newer one.
  const scanSeq = useRef(0);
  const pendingRef = useRef<DeleteRequest | null>(null);
  pendingRef.current = pending;

  const resultReady = phase === "done" && result !== null && drill.length > 0;

  const loadDriveUsage = () => {
    fetchDriveUsage().then(setStorageUsage, () => undefined);
  };

  const refreshDrives = async () => {
    let list: string[];
    try {
      list = await listDrives();
    } catch {
      return;
    }
    if (!Array.isArray(list)) return;
    setDrives(list);
    const usage = await Promise.all(
      list.map(async (p) => [p, await diskUsage(p).catch(() => null)] as const),
    );
    setDriveUsage(new Map(usage));
  };

  useEffect(() => {
    const removeKeys = installZoomKeys(setScale);
    invoke("plugin:app|version").then(
      (v) => {
        if (typeof v === "string") setVersion(v);
      },
      () => undefined,
    );
    void refreshDrives();
    sendUsagePingIfDue();
    fetchCurrentUser().then(
      (u) => {
        if (u) {
          setUser(u);
          loadDriveUsage();
        }
      },
      () => undefined,
    );
    // Once the start-up requests are out and the page is idle.
    const rehearsal = setTimeout(() => rehearseResultViews(), 1000);
    return () => {
      removeKeys();
      clearTimeout(rehearsal);
    };
  }, []);

  const runScan = async (path: string) => {
    const seq = ++scanSeq.current;
    setScanError(null);
    setResult(null);
    setDisk(null);
    setRootPath(path);
    setDrill([]);
    setRemoved(new Set());
    setToast(null);
    setProgress({ files: 0, bytes: 0, path });
    setPhase("scanning");
    let scanned: ScanResult;
    try {
      scanned = await scanWithProgress(path, setProgress);
    } catch (e) {
      if (e !== "cancelled") {
        console.error("scan failed", e);
        setScanError(scanFailedText);
      }
      setPhase("idle");
      return;
    }
    setResult(scanned);
    setDrill([scanned.root]);
    setPhase("done");
    setRoute("map");
    diskUsage(path).then(
      (d) => {
        if (scanSeq.current === seq) setDisk(d);
      },
      () => undefined,
    );
  };

  const pickAndScan = async () => {
    let path: string | null;
    try {
      path = await pickFolder();
    } catch {
      return;
    }
    if (path !== null) void runScan(path);
  };

  const requestDelete = (paths: string[], bytes: number, onDone: (r: DeleteResult) => void) => {
    if (paths.length === 0) return;
    setPending({ paths: [...paths], bytes, onDone });
  };

  const confirmDelete = async (mode: DeleteMode) => {
    const req = pendingRef.current;
    if (req === null) return;
    pendingRef.current = null;
    setPending(null);
    let outcome: DeleteResult;
    try {
      outcome = mode === "trash" ? await deleteToTrash(req.paths) : await deletePermanent(req.paths);
    } catch {
      setToast(deleteFailedToast(mode, trashName));
      return;
    }
    req.onDone(outcome);
    setToast(deleteToast(mode, outcome, trashName));
  };

  const onRemoved = (paths: string[]) => setRemoved((cur) => new Set([...cur, ...paths]));

  const onArchive = (node: ScanNode) =>
    void archiveSingleFile(node, {
      user,
      setToast,
      setStatus: (p, s) => setArchiveStatus((m) => new Map(m).set(p, s)),
      openSignIn: () => setSignInOpen(true),
    });

  const onSignOut = () => {
    signOut();
    setUser(null);
    setStorageUsage(null);
  };

  let content;
  if (phase === "scanning") {
    content = <ScanningCard progress={progress} onCancel={() => void cancelScan().catch(() => undefined)} />;
  } else if (route === "overview") {
    content = (
      <OverviewPage
        drives={drives}
        driveUsage={driveUsage}
        result={resultReady ? result : null}
        removed={removed}
        onScanDrive={(p) => void runScan(p)}
        onPick={() => void pickAndScan()}
        onOpenNode={(node) => {
          if (result === null) return;
          setDrill([result.root, node]);
          setRoute("map");
        }}
        onOpenMap={() => setRoute("map")}
        onReclaim={() => setRoute("reclaim")}
        onArchive={() => setRoute("archive")}
        onDuplicates={() => setRoute("duplicates")}
        onRefreshDrives={() => void refreshDrives()}
      />
    );
  } else if (route === "archive") {
    content = (
      <ArchivePage
        user={user}
        onSignIn={() => setSignInOpen(true)}
        result={resultReady ? result : null}
        requestDelete={requestDelete}
        onRemoved={onRemoved}
      />
    );
  } else if (resultReady && route === "reclaim") {
    content = (
      <div class="reclaim">
        <div class="reclaim-head">
          <h1>Reclaim space</h1>
          <p>Each group is listed with what removing it costs you. Nothing leaves the {trashName} until you empty it.</p>
        </div>
        <QuickWinsCard
          quickWins={result.quickWins}
          overlap={result}
          requestDelete={requestDelete}
          onRemoved={onRemoved}
          onCleared={() => void runScan(rootPath)}
          onFindDupes={() => setRoute("duplicates")}
        />
      </div>
    );
  } else if (resultReady && route === "duplicates") {
    content = <DuplicatesView rootPath={rootPath} requestDelete={requestDelete} onClose={() => setRoute("map")} />;
  } else if (resultReady) {
    content = (
      <ExplorerView
        result={result}
        path={drill}
        view={route === "list" ? "list" : "map"}
        disk={disk}
        removed={removed}
        archiveStatus={archiveStatus}
        onRemoved={onRemoved}
        requestDelete={requestDelete}
        onDrill={(node) => setDrill((d) => [...d, node])}
        onCrumb={(i) => setDrill((d) => d.slice(0, i + 1))}
        onRefresh={() => void runScan(rootPath)}
        onScanAnother={() => setRoute("overview")}
        onFindDupes={() => setRoute("duplicates")}
        onArchive={onArchive}
      />
    );
  } else {
    content = <NoScanYet onGo={() => setRoute("overview")} />;
  }

  return (
    <div class="app-shell">
      <Sidebar
        route={route}
        version={version}
        user={user}
        storageUsage={storageUsage}
        setRoute={setRoute}
        onSignIn={() => setSignInOpen(true)}
        onSignOut={onSignOut}
        onSettings={() => setSettingsOpen(true)}
      />
      <main class={route === "overview" && phase !== "scanning" ? "app-main app-main-overview" : "app-main"}>
        <UpdateBar />
        {toast !== null && <Toast text={toast} onDismiss={() => setToast(null)} />}
        {content}
      </main>
      {scanError !== null && (
        <ModalDialog title="Could not scan that folder" onClose={() => setScanError(null)}>
          <p>{scanError}</p>
        </ModalDialog>
      )}
      {pending !== null && (
        <DeleteDialog request={pending} onCancel={() => setPending(null)} onConfirm={(m) => void confirmDelete(m)} />
      )}
      {settingsOpen && (
        <SettingsDialog
          theme={theme}
          scale={scale}
          usagePing={usagePing}
          onTheme={(t) => {
            setTheme(t);
            setThemeChoice(t);
          }}
          onScale={(s) => {
            setScale(s);
            setUiScale(s);
          }}
          onUsagePing={(on) => {
            setUsagePingOn(on);
            setUsagePing(on);
            if (on) sendUsagePingIfDue();
          }}
          onClose={() => setSettingsOpen(false)}
        />
      )}
      {signInOpen && (
        <SignInDialog
          onClose={() => setSignInOpen(false)}
          onSignedIn={(u) => {
            setUser(u);
            setSignInOpen(false);
            loadDriveUsage();
          }}
        />
      )}
    </div>
  );
}
