// The toast text and its life: six seconds after each change, unless the text ends with "…".
import { useEffect, useState } from "preact/hooks";

export const toastLifeMs = 6000;

export function useToast(): [string | null, (text: string | null) => void] {
  const [toast, setToast] = useState<string | null>(null);
  useEffect(() => {
    // Setting the same text again is no change, so it does not get here and keeps its timer.
    if (toast === null || toast.endsWith("…")) return;
    const timer = setTimeout(() => setToast(null), toastLifeMs);
    return () => clearTimeout(timer);
  }, [toast]);
  return [toast, setToast];
}
