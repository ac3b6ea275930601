// The duplicates page. The search comes with the duplicates work; for now the slot is empty.
import type { DeleteResult } from "../../lib/types";

export interface DuplicatesViewProps {
  rootPath: string;
  requestDelete: (paths: string[], bytes: number, onDone: (result: DeleteResult) => void) => void;
  onClose: () => void;
}

export function DuplicatesView(_props: DuplicatesViewProps) {
  return <div class="duplicates-view" />;
}
