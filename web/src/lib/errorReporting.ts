// Starts the error-reporting client before the first render; it reports only what it captures itself.
import { init } from "@sentry/browser";

export interface ErrorReportingOptions {
  dsn: string;
  environment: string;
  tracesSampleRate: number;
}

/** Starts reporting to `dsn`; a build without a project address starts nothing. Returns whether it started. */
export function startErrorReporting(
  dsn: string,
  start: (options: ErrorReportingOptions) => unknown = init,
): boolean {
  if (dsn === "") return false;
  // Trace sample rate 0: errors only, never performance traces.
  start({ dsn, environment: "production", tracesSampleRate: 0 });
  return true;
}
