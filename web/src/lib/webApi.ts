// The page's client for the vendor's web API. Until accounts arrive no token is ever held, so the
// page behaves as signed out: no user, no drive usage.

/** Reply of GET /auth/me and the `user` of the sign-in replies. */
export interface ApiUser {
  name: string;
  email: string;
  emailVerified: boolean;
}

/** Reply of GET /storage/usage, in bytes. */
export interface DriveStorageUsage {
  used: number;
  limit: number;
}

/** The signed-in user, or null when there is none (no token, refused token, no network). */
export async function fetchCurrentUser(): Promise<ApiUser | null> {
  return null;
}

/** The drive's usage; rejects with the text a caller may show. */
export async function fetchDriveUsage(): Promise<DriveStorageUsage> {
  throw new Error("Could not load usage.");
}

/** Forgets the sign-in token; sends nothing to the server. */
export function signOut(): void {
  // No token is held yet.
}
