// The settings dialog's updates row: check, offer, install, each saying only what happened. It
// keeps no schedule or snooze of its own and starts afresh each time the dialog opens.
import { useEffect, useRef, useState } from "preact/hooks";
import {
  checkFailureText,
  checkUpdates,
  installFailureText,
  installUpdate,
  type InstallFailure,
  type UpdateRecord,
} from "../../lib/updater";

export type UpdatesRowState =
  | { kind: "idle" }
  | { kind: "checking" }
  /** The feed answered: nothing newer for this platform. */
  | { kind: "none" }
  | { kind: "notSetUp" }
  | { kind: "failed"; reason: string }
  /** `failure`: why the last installation of this update did not happen. */
  | { kind: "avail"; update: UpdateRecord; failure?: string }
  | { kind: "updating"; update: UpdateRecord; progress: number };

export type UpdatesRowControl =
  | { kind: "button"; label: string; primary: boolean; disabled: boolean; action: "check" | "install" }
  | { kind: "progress"; text: string };

function percent(progress: number): string {
  return `${Math.round(progress * 100)}%`;
}

/** The row's description line and the control on its right, for each state. */
export function updatesRowView(state: UpdatesRowState): { description: string; control: UpdatesRowControl } {
  const button = (label: string, action: "check" | "install", primary = false, disabled = false): UpdatesRowControl => ({
    kind: "button",
    label,
    primary,
    disabled,
    action,
  });
  switch (state.kind) {
    case "idle":
      return { description: "Check for a newer version.", control: button("Check for updates", "check") };
    case "checking":
      return { description: "Check for a newer version.", control: button("Checking…", "check", false, true) };
    case "none":
      return { description: "You're on the latest version.", control: button("Check again", "check") };
    case "notSetUp":
      // Nothing can be checked in this build, so there is nothing to press.
      return {
        description: "Updates are not set up in this build.",
        control: button("Check for updates", "check", false, true),
      };
    case "failed":
      return {
        description: checkFailureText(state.reason),
        control: button("Check again", "check"),
      };
    case "avail":
      return {
        description: state.failure ?? `Version ${state.update.version} is available.`,
        control: button("Update now", "install", true),
      };
    case "updating":
      return {
        description: `Downloading… ${percent(state.progress)}`,
        control: { kind: "progress", text: percent(state.progress) },
      };
  }
}

export function useUpdatesRow(): { state: UpdatesRowState; check: () => void; install: () => void } {
  const [state, setState] = useState<UpdatesRowState>({ kind: "idle" });
  // The state as the latest press left it: two quick presses must not start two checks.
  const current = useRef(state);
  const live = useRef(true);
  useEffect(
    () => () => {
      // The dialog closed: a running installation goes on, but nothing is drawn for it any more.
      live.current = false;
    },
    [],
  );
  const move = (next: UpdatesRowState) => {
    current.current = next;
    if (live.current) setState(next);
  };

  const check = () => {
    const { kind } = current.current;
    if (kind !== "idle" && kind !== "none" && kind !== "failed") return;
    move({ kind: "checking" });
    void checkUpdates().then((outcome) => {
      if (outcome.kind === "update") move({ kind: "avail", update: outcome.update });
      else if (outcome.kind === "failed") move({ kind: "failed", reason: outcome.reason });
      else move({ kind: outcome.kind });
    });
  };

  const install = () => {
    const now = current.current;
    if (now.kind !== "avail") return;
    const { update } = now;
    move({ kind: "updating", update, progress: 0 });
    installUpdate(update, (progress) => move({ kind: "updating", update, progress })).catch((e: InstallFailure) =>
      // The offer comes back with the reason, and the user may try again.
      move({ kind: "avail", update, failure: installFailureText(update.version, e) }),
    );
  };

  return { state, check, install };
}
