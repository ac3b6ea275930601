// The licences button and its dialog. The dialog comes with the settings work; the button is in place.

export interface LicensesDialogProps {
  class?: string;
  label?: string;
}

export function LicensesDialog({ class: className, label = "Third-party licenses" }: LicensesDialogProps) {
  return (
    <button type="button" class={className}>
      {label}
    </button>
  );
}
