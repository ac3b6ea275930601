// The two-press confirmations ("Clear all", "Clear entire category"): the first press arms, the second clears.
import { useRef } from "preact/hooks";

/** A press this soon after arming is the second half of a double click, not a decision. */
export const ConfirmAfterMs = 500;

/** `arm` when the first press arms; `ready` tells whether a press now may confirm. */
export function useConfirmGuard() {
  const armedAt = useRef(Number.NEGATIVE_INFINITY);
  return {
    arm: () => {
      armedAt.current = Date.now();
    },
    ready: () => Date.now() - armedAt.current >= ConfirmAfterMs,
  };
}
