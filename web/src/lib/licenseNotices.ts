// Loads the licence notices on demand: they are a separate script, fetched when first asked for.

let pending: Promise<string> | null = null;

/** The notices text; a failed load is not cached, so a later attempt tries again. */
export function loadLicenseNotices(): Promise<string> {
  pending ??= import("../third-party-notices").then(
    (module) => module.default,
    (error: unknown) => {
      pending = null;
      throw error;
    },
  );
  return pending;
}
