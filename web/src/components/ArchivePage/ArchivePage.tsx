// The "Archive to Drive" page. Its content comes with the drive features; for now the slot is empty.
import type { ScanResult, DeleteResult } from "../../lib/types";
import type { ApiUser } from "../../lib/webApi";

export interface ArchivePageProps {
  user: ApiUser | null;
  onSignIn: () => void;
  result: ScanResult | null;
  requestDelete: (paths: string[], bytes: number, onDone: (result: DeleteResult) => void) => void;
  onRemoved: (paths: string[]) => void;
}

export function ArchivePage(_props: ArchivePageProps) {
  return <div class="archive-page" />;
}
