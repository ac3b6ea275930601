// The page's client for the vendor's web API: account sign-in, the current user, the drive's usage,
// plans and folders. Uploads go through the back end; everything else is asked here directly.
import { apiOrigin } from "./config";
import { tokenStore, type TokenStore } from "./tokenStore";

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

export interface DriveTier {
  id: string;
  name: string;
  bytes: number;
  price: number;
  currency: string;
  current: boolean;
}

/** Reply of GET /storage/plans. */
export interface DrivePlans {
  tiers: DriveTier[];
  included: { bytes: number; source: string };
}

export interface DriveFolder {
  id: string;
  name: string;
}

/** What a password sign-in ends with: a user, or the demand for the second factor. */
export type SignInOutcome = { user: ApiUser } | { mfaRequired: true; mfaToken: string };

export const offlineText = "You're offline. Connect to the internet to use this tool.";
export const unreachableText = "Could not reach Pellora. Check your connection and try again.";

/** Raised for every request that gets no response at all. */
export class OfflineError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "OfflineError";
  }
}

/**
 * The text a failed reply shows: the body's `message` (the first one when it is a list), else the
 * operation's fallback. A body that is not JSON, or holds no usable message, gives the fallback.
 */
export function errorText(body: string, fallback: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return fallback;
  }
  if (parsed === null || typeof parsed !== "object") return fallback;
  let message = (parsed as { message?: unknown }).message;
  if (Array.isArray(message)) message = message[0];
  if (message === undefined || message === null) return fallback;
  return typeof message === "string" ? message : String(message);
}

export interface WebApiDeps {
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  /** The API server's origin followed by "/api". */
  base: string;
  /** True only when the browser environment says it is offline. */
  offline: () => boolean;
  tokens: TokenStore;
}

function readUser(value: unknown): ApiUser | null {
  if (value === null || typeof value !== "object") return null;
  const { name, email, emailVerified } = value as Record<string, unknown>;
  if (typeof email !== "string") return null;
  return { name: typeof name === "string" ? name : "", email, emailVerified: emailVerified === true };
}

export function createWebApiClient(deps: WebApiDeps) {
  async function send(path: string, init: RequestInit): Promise<Response> {
    try {
      return await deps.fetch(deps.base + path, init);
    } catch {
      throw new OfflineError(deps.offline() ? offlineText : unreachableText);
    }
  }

  function authenticated(path: string, init: RequestInit): Promise<Response> {
    const token = deps.tokens.currentToken();
    const headers = new Headers(init.headers);
    if (token !== null) headers.set("Authorization", `Bearer ${token}`);
    return send(path, { ...init, headers });
  }

  const post = (body: unknown): RequestInit => ({
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const get: RequestInit = { method: "GET" };

  /** The successful body as JSON; a failed reply becomes an error with its text. */
  async function reply(response: Response, fallback: string): Promise<unknown> {
    if (!response.ok) throw new Error(errorText(await response.text().catch(() => ""), fallback));
    return response.json();
  }

  /**
   * Stores the reply's token and gives its user. A reply without both is not a sign-in: nothing is
   * stored and the call fails with its fallback text.
   */
  function signedIn(body: unknown, fallback: string): ApiUser {
    const { token, user } = (body ?? {}) as { token?: unknown; user?: unknown };
    const apiUser = readUser(user);
    if (typeof token !== "string" || token === "" || apiUser === null) throw new Error(fallback);
    deps.tokens.saveToken(token);
    return apiUser;
  }

  return {
    async loginWithPassword(email: string, password: string): Promise<SignInOutcome> {
      const fallback = "Could not sign in.";
      const body = await reply(await send("/auth/desktop/login", post({ email, password })), fallback);
      const demand = (body ?? {}) as { mfaRequired?: unknown; mfaToken?: unknown };
      if (demand.mfaRequired === true) {
        if (typeof demand.mfaToken !== "string") throw new Error(fallback);
        return { mfaRequired: true, mfaToken: demand.mfaToken };
      }
      return { user: signedIn(body, fallback) };
    },

    async verifyTwoStepCode(mfaToken: string, code: string): Promise<ApiUser> {
      const fallback = "Invalid code.";
      return signedIn(await reply(await send("/auth/desktop/mfa", post({ mfaToken, code })), fallback), fallback);
    },

    async exchangeBrowserCode(code: string, codeVerifier: string): Promise<ApiUser> {
      const fallback = "Could not complete sign-in.";
      const response = await authenticated("/auth/desktop/exchange", post({ code, codeVerifier }));
      return signedIn(await reply(response, fallback), fallback);
    },

    /** The signed-in user, or null: no token, a refused token (then forgotten), or any failure. */
    async fetchCurrentUser(): Promise<ApiUser | null> {
      await deps.tokens.loadToken();
      if (deps.tokens.currentToken() === null) return null;
      let response: Response;
      try {
        response = await authenticated("/auth/me", get);
      } catch {
        return null;
      }
      if (response.status === 401) {
        deps.tokens.forgetToken();
        return null;
      }
      if (!response.ok) return null;
      try {
        return readUser(await response.json());
      } catch {
        return null;
      }
    },

    async fetchDriveUsage(): Promise<DriveStorageUsage> {
      return (await reply(await authenticated("/storage/usage", get), "Could not load usage.")) as DriveStorageUsage;
    },

    async fetchDrivePlans(): Promise<DrivePlans> {
      return (await reply(await authenticated("/storage/plans", get), "Could not load plans.")) as DrivePlans;
    },

    async listDriveFolders(): Promise<{ folders: DriveFolder[] }> {
      return (await reply(await authenticated("/storage/browse", get), "Could not browse.")) as {
        folders: DriveFolder[];
      };
    },

    async createDriveFolder(name: string): Promise<{ id: string }> {
      const response = await authenticated("/storage/folders", post({ name }));
      return (await reply(response, "Could not create folder.")) as { id: string };
    },

    /** Forgets the token; nothing is sent to the server. */
    signOut(): void {
      deps.tokens.forgetToken();
    },
  };
}

export type WebApiClient = ReturnType<typeof createWebApiClient>;

/** The base every web API path is appended to. */
export const apiBase = `${apiOrigin}/api`;

const client = createWebApiClient({
  fetch: (url, init) => fetch(url, init),
  base: apiBase,
  offline: () => typeof navigator !== "undefined" && navigator.onLine === false,
  tokens: tokenStore,
});

export const {
  loginWithPassword,
  verifyTwoStepCode,
  exchangeBrowserCode,
  fetchCurrentUser,
  fetchDriveUsage,
  fetchDrivePlans,
  listDriveFolders,
  createDriveFolder,
  signOut,
} = client;

/** The drive's usage, or null whatever went wrong. */
export async function loadDriveUsage(): Promise<DriveStorageUsage | null> {
  return fetchDriveUsage().catch(() => null);
}

/** The drive's plans, or null whatever went wrong. */
export async function loadDrivePlans(): Promise<DrivePlans | null> {
  return fetchDrivePlans().catch(() => null);
}
