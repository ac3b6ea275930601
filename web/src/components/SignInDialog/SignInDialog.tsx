// The sign-in dialog's frame. Accounts are not wired up yet, so it only offers to close.
import type { ApiUser } from "../../lib/webApi";
import { ModalDialog } from "../ModalDialog/ModalDialog";

export interface SignInDialogProps {
  onClose: () => void;
  onSignedIn: (user: ApiUser) => void;
}

export function SignInDialog({ onClose }: SignInDialogProps) {
  return (
    <ModalDialog title="Sign in to Pellora" onClose={onClose}>
      {null}
    </ModalDialog>
  );
}
