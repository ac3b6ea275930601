// Page start: error reporting, then the theme, then the window view.
import { render } from "preact";
import { AppShell } from "./components/AppShell/AppShell";
import { installBrowserSignInHooks } from "./lib/browserSignIn";
import { onBrowserAuthCallback, openUrl, startAuthLoopback } from "./lib/commands";
import { errorReportingDsn } from "./lib/config";
import { startErrorReporting } from "./lib/errorReporting";
import { installEventReceiver } from "./lib/events";
import { installHandoverReceiver } from "./lib/handover";
import { initTheme } from "./lib/theme";
import "./styles/theme.css";

startErrorReporting(errorReportingDsn);
// Events may only arrive after a subscription, but the receiver must exist before any.
installEventReceiver();
installHandoverReceiver();
initTheme();
installBrowserSignInHooks({ openUrl, startLoopback: startAuthLoopback, onCallback: onBrowserAuthCallback });

const root = document.getElementById("root");
if (root) {
  // Preact has no strict mode component; its development checks (preact/debug) are loaded
  // by the Vite preset in development builds, which is where strict mode acts as well.
  render(<AppShell />, root);
}
