// The root view. For now it lays out the window and applies the interface scale; the views come later.
import { useEffect } from "preact/hooks";
import { installZoomKeys } from "../../lib/scale";
import { logoUrl } from "../../lib/logo";
import "./AppShell.css";

export function AppShell() {
  // Start step 1: the stored scale is put in force and the zoom keys work while the view exists.
  useEffect(() => installZoomKeys(() => undefined), []);

  return (
    <div class="app-shell">
      <aside class="app-sidebar">
        <img class="app-logo" src={logoUrl} width={32} height={32} alt="" />
      </aside>
      <main class="app-main" />
    </div>
  );
}
