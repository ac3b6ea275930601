// Build-time addresses of the vendor's services, passed in by the native build.

function origin(value: string | undefined, fallback: string): string {
  const text = (value ?? "").trim();
  // A trailing slash would double up when paths such as "/api" are appended.
  return (text === "" ? fallback : text).replace(/\/+$/, "");
}

/** Origin of the vendor's API server; the web API lives under "/api" there. */
export const apiOrigin = origin(import.meta.env.VITE_PELLORA_API_ORIGIN, "https://api.pellora.example");

/** Origin of the vendor's web site (sign-in, terms, privacy, drive pages). */
export const webOrigin = origin(import.meta.env.VITE_PELLORA_WEB_ORIGIN, "https://pellora.example");

/** Project address of the error-reporting service; empty means reporting is not started. */
export const errorReportingDsn = (import.meta.env.VITE_PELLORA_ERROR_REPORTING_DSN ?? "").trim();
