// The typed command map: every name the page may send, with its argument and result types.
import { send } from "./bridge";
import type {
  ArchiveResult,
  ClearResult,
  DeleteResult,
  DiskUsage,
  DupGroup,
  DupeProgress,
  FileAccess,
  Progress,
  ScanResult,
} from "./types";

type NoArgs = Record<string, never>;

export interface DialogOpenOptions {
  directory: boolean;
  multiple: boolean;
  title: string;
}

/** A typo in a command name or an argument key is a compile error. */
export interface CommandMap {
  // The system's own commands.
  scan: { args: { path: string }; result: ScanResult };
  cancel_scan: { args: NoArgs; result: null };
  find_duplicates: { args: { path: string; minSize: number }; result: DupGroup[] };
  reveal: { args: { path: string }; result: null };
  open_url: { args: { url: string }; result: null };
  open_file_access_settings: { args: NoArgs; result: null };
  file_access: { args: NoArgs; result: FileAccess };
  list_drives: { args: NoArgs; result: string[] };
  disk_usage: { args: { path: string }; result: DiskUsage | null };
  delete_to_trash: { args: { paths: string[] }; result: DeleteResult };
  delete_permanent: { args: { paths: string[] }; result: DeleteResult };
  clear_bucket: { args: { key: string }; result: ClearResult };
  archive_to_drive: {
    args: { token: string; path: string; name: string; folderId: string | null };
    result: ArchiveResult;
  };
  start_auth_loopback: { args: NoArgs; result: number };
  send_telemetry_ping: { args: NoArgs; result: null };
  get_auth_token: { args: NoArgs; result: string | null };
  set_auth_token: { args: { token: string }; result: null };
  clear_auth_token: { args: NoArgs; result: null };

  // The shell's own operations, checked against its permission table.
  "plugin:app|version": { args: NoArgs; result: string };
  "plugin:event|listen": { args: { event: string; handler: number }; result: number };
  "plugin:event|unlisten": { args: { event: string; eventId: number }; result: null };
  "plugin:webview|set_webview_zoom": { args: { value: number }; result: null };
  "plugin:dialog|open": { args: { options: DialogOpenOptions }; result: unknown };
  "plugin:process|restart": { args: NoArgs; result: null };
  "plugin:updater|check": { args: NoArgs; result: unknown };
  /** `onEvent` is the id of the channel that hears the download's progress. */
  "plugin:updater|download_and_install": { args: { rid: number; onEvent: number }; result: null };
}

export type CommandName = keyof CommandMap;
export type ArgsOf<K extends CommandName> = CommandMap[K]["args"];
export type ResultOf<K extends CommandName> = CommandMap[K]["result"];

/** Events the native side sends, with their payloads. */
export interface EventMap {
  "scan-progress": Progress;
  "dupe-progress": DupeProgress;
  "browser-auth-callback": string;
}

export type EventName = keyof EventMap;

/** Calls a command or shell operation; commands without arguments may omit them. */
export function invoke<K extends CommandName>(
  cmd: K,
  ...rest: NoArgs extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>]
): Promise<ResultOf<K>> {
  const args = (rest[0] ?? {}) as Record<string, unknown>;
  return send(cmd, args) as Promise<ResultOf<K>>;
}
