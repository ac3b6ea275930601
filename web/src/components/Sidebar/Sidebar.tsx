// The window's left column: product mark, routes, account and drive usage, settings, version, links.
import { formatSize } from "../../lib/format";
import { logoUrl } from "../../lib/logo";
import { webOrigin } from "../../lib/config";
import type { ApiUser, DriveStorageUsage } from "../../lib/webApi";
import { Icon } from "../Icons/Icons";
import { LicensesDialog } from "../LicensesDialog/LicensesDialog";
import { routes, type Route } from "./routes";
import "./Sidebar.css";

export interface SidebarProps {
  route: Route;
  version: string;
  user: ApiUser | null;
  storageUsage: DriveStorageUsage | null;
  setRoute: (route: Route) => void;
  onSignIn: () => void;
  onSignOut: () => void;
  onSettings: () => void;
}

/** Avatar letters and display name: the name, else the e-mail's local part. */
export function accountLabels(user: ApiUser): { initials: string; display: string } {
  const source = user.name !== "" ? user.name : user.email;
  const initials = Array.from(source).slice(0, 2).join("").toUpperCase();
  const at = user.email.indexOf("@");
  const display = user.name !== "" ? user.name : at >= 0 ? user.email.slice(0, at) : user.email;
  return { initials, display };
}

/** Share of the drive in use for the bar, 0..100; empty when the limit is unknown. */
export function driveFill(usage: DriveStorageUsage): number {
  return usage.limit > 0 ? Math.min(100, (usage.used / usage.limit) * 100) : 0;
}

export function Sidebar(props: SidebarProps) {
  const { route, version, user, storageUsage } = props;
  return (
    <nav class="sidebar" aria-label="Main">
      <div class="sb-brand">
        <img class="sb-logo" src={logoUrl} width={30} height={30} alt="" />
        <div class="sb-brand-text">
          <div class="sb-name">Virorov Uvoride</div>
          <div class="sb-maker">Pellora</div>
        </div>
      </div>
      {routes.map((r) => (
        <button
          key={r.key}
          type="button"
          class={r.key === route ? "sb-route active" : "sb-route"}
          aria-current={r.key === route ? "page" : undefined}
          onClick={() => props.setRoute(r.key)}
        >
          <Icon name={r.key} size={17} class="sb-icon" />
          <span>{r.label}</span>
        </button>
      ))}
      <div class="sb-spacer" />
      {user !== null ? (
        <>
          {storageUsage !== null && (
            <div class="sb-drive">
              <div class="sb-drive-head">
                <span>Pellora Drive</span>
                <b>
                  {formatSize(storageUsage.used)} / {formatSize(storageUsage.limit)}
                </b>
              </div>
              <div class="sb-drive-bar">
                <div class="sb-drive-fill" style={{ width: `${driveFill(storageUsage)}%` }} />
              </div>
            </div>
          )}
          <AccountButton user={user} onSignOut={props.onSignOut} />
        </>
      ) : (
        <button type="button" class="btn btn-outline sb-signin" onClick={props.onSignIn}>
          Sign in
        </button>
      )}
      <button type="button" class="sb-settings" onClick={props.onSettings}>
        ⚙ Settings
      </button>
      <div class="sb-meta">{version !== "" ? `v${version}` : ""}</div>
      <div class="sb-meta">
        <a href={`${webOrigin}/terms`} target="_blank" rel="noreferrer">
          Terms
        </a>
        <span aria-hidden="true"> · </span>
        <a href={`${webOrigin}/privacy`} target="_blank" rel="noreferrer">
          Privacy
        </a>
        <span aria-hidden="true"> · </span>
        <LicensesDialog class="sb-linklike" label="Licenses" />
      </div>
    </nav>
  );
}

function AccountButton({ user, onSignOut }: { user: ApiUser; onSignOut: () => void }) {
  const { initials, display } = accountLabels(user);
  return (
    <button type="button" class="sb-account" title="Sign out" onClick={onSignOut}>
      <span class="sb-avatar">{initials}</span>
      <span class="sb-account-text">
        <span class="sb-account-name">{display}</span>
        <span class="sb-account-sub">Sign out</span>
      </span>
    </button>
  );
}
