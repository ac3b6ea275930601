// The settings dialog's frame. Its rows (theme, size, usage data, updates) come with the settings work.
import type { ThemePreference } from "../../lib/theme";
import type { UiScale } from "../../lib/scale";
import { ModalDialog } from "../ModalDialog/ModalDialog";

export interface SettingsDialogProps {
  theme: ThemePreference;
  scale: UiScale;
  usagePing: boolean;
  onTheme: (theme: ThemePreference) => void;
  onScale: (scale: UiScale) => void;
  onUsagePing: (on: boolean) => void;
  onClose: () => void;
}

export function SettingsDialog({ onClose }: SettingsDialogProps) {
  return (
    <ModalDialog title="Settings" onClose={onClose}>
      {null}
    </ModalDialog>
  );
}
