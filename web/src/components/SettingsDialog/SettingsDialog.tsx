// The settings dialog: theme, interface size, anonymous usage data and updates. The window view
// holds the first three values and applies what the user chooses.
import type { ComponentChildren } from "preact";
import { webOrigin } from "../../lib/config";
import { UiScaleSteps, type UiScale } from "../../lib/scale";
import type { ThemePreference } from "../../lib/theme";
import { ModalDialog } from "../ModalDialog/ModalDialog";
import { updatesRowView, useUpdatesRow } from "./updatesRow";
import "./SettingsDialog.css";

export interface SettingsDialogProps {
  theme: ThemePreference;
  scale: UiScale;
  usagePing: boolean;
  onTheme: (theme: ThemePreference) => void;
  onScale: (scale: UiScale) => void;
  onUsagePing: (on: boolean) => void;
  onClose: () => void;
}

const themes: { value: ThemePreference; label: string }[] = [
  { value: "system", label: "System" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];

function RowText({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <div class="set-text">
      <div class="set-title">{title}</div>
      <div class="set-desc">{children}</div>
    </div>
  );
}

export function SettingsDialog({ theme, scale, usagePing, onTheme, onScale, onUsagePing, onClose }: SettingsDialogProps) {
  return (
    <ModalDialog title="Settings" onClose={onClose}>
      <div class="settings">
        <div class="set-row">
          <RowText title="Theme">“System” follows the light or dark appearance of your desktop.</RowText>
          <div class="set-seg" role="group" aria-label="Theme">
            {themes.map((t) => (
              <button
                key={t.value}
                type="button"
                class={t.value === theme ? "on" : undefined}
                aria-pressed={t.value === theme}
                onClick={() => onTheme(t.value)}
              >
                {t.label}
              </button>
            ))}
          </div>
        </div>
        <div class="set-row">
          <RowText title="Interface size">
            Scales the whole window, text and everything around it. Ctrl with plus or minus does the same.
          </RowText>
          <div class="set-steps" role="group" aria-label="Interface size">
            {UiScaleSteps.map((step) => (
              <button
                key={step}
                type="button"
                class={step === scale ? "on" : undefined}
                aria-pressed={step === scale}
                onClick={() => onScale(step)}
              >
                {Math.round(step * 100)}%
              </button>
            ))}
          </div>
        </div>
        <label class="set-row set-toggle">
          <RowText title="Share anonymous usage data">
            Only your app version and OS, so we can fix problems. Never your files or scan results.{" "}
            <a href={`${webOrigin}/privacy`} target="_blank" rel="noreferrer">
              Privacy policy
            </a>
            .
          </RowText>
          <input
            type="checkbox"
            class="set-switch"
            checked={usagePing}
            onChange={(e) => onUsagePing(e.currentTarget.checked)}
          />
        </label>
        <UpdatesRow />
      </div>
    </ModalDialog>
  );
}

function UpdatesRow() {
  const { state, check, install } = useUpdatesRow();
  const { description, control } = updatesRowView(state);
  return (
    <div class="set-row">
      <RowText title="Updates">{description}</RowText>
      {control.kind === "progress" ? (
        <span class="set-progress">{control.text}</span>
      ) : (
        <button
          type="button"
          class={control.primary ? "btn btn-sm" : "btn btn-sm btn-outline"}
          disabled={control.disabled}
          onClick={control.action === "install" ? install : check}
        >
          {control.label}
        </button>
      )}
    </div>
  );
}
