// The update bar's hook: one UpdateChecker for as long as the bar is mounted, redrawn on change.
import { useEffect, useMemo, useReducer } from "preact/hooks";
import { checkForUpdate, type UpdateRecord } from "../../lib/updater";
import { createUpdateChecker } from "./updateChecker";

export function useUpdateChecker(): { update: UpdateRecord | null; shown: boolean; snooze: () => void } {
  const checker = useMemo(() => createUpdateChecker({ check: checkForUpdate, now: Date.now, focusTarget: window }), []);
  const [, redraw] = useReducer((n: number, _: void) => n + 1, 0);
  useEffect(() => {
    const release = checker.subscribe(() => redraw());
    checker.start();
    return () => {
      release();
      checker.stop();
    };
  }, [checker]);
  // The snooze is tested at every draw, so it lapses by the next draw after 24 hours.
  return { update: checker.current(), shown: checker.shown(), snooze: checker.snooze };
}
