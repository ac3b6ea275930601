// Archiving one file from the explorer to the cloud drive: the checks before the upload and its messages.
import type { ScanNode } from "../../lib/types";
import type { ApiUser } from "../../lib/webApi";

export type ArchiveStatus = "busy" | "done" | "failed";

/** Largest file offered for archiving: 5 GiB. */
export const archiveSizeLimit = 5_368_709_120;

/** What the root view lends the archive flow. */
export interface ArchiveHost {
  user: ApiUser | null;
  setToast: (text: string) => void;
  setStatus: (path: string, status: ArchiveStatus) => void;
  openSignIn: () => void;
}

export async function archiveSingleFile(node: ScanNode, host: ArchiveHost): Promise<void> {
  if (node.path === "") return;
  if (node.children !== undefined) {
    host.setToast("Folder archiving is coming soon. Archive individual files for now.");
    return;
  }
  if (host.user === null) {
    host.setToast("Sign in to archive files to your Drive.");
    host.openSignIn();
    return;
  }
  if (!host.user.emailVerified) {
    host.setToast("Verify your email before archiving to Drive.");
    return;
  }
  if (node.size > archiveSizeLimit) {
    host.setToast(`${node.name} is over the 5 GB limit. Big-file archiving is coming soon.`);
    return;
  }
  // No token store yet: with no token the flow asks the user to sign in.
  host.openSignIn();
}
