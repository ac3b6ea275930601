// The page's one holder of the sign-in token: in memory while the page runs, in the desktop's
// credential store between runs (through the back end), never in the page's own storage.
import { invoke } from "./commandMap";

/** Where an earlier version of the page kept the token; moved out once. */
export const legacyTokenKey = "pl:token";

export interface TokenStore {
  /** Runs once per page start; later calls return the same completion. */
  loadToken(): Promise<void>;
  /** The token in memory, or null; meaningful once `loadToken` has completed. */
  currentToken(): string | null;
  /** Holds the token at once and stores it; a failed store is ignored (the token lasts this run). */
  saveToken(token: string): void;
  /** Drops the token at once and removes it from the store; a failure is ignored. */
  forgetToken(): void;
}

/** What the store needs from outside: the credential-store commands and the page's web storage. */
export interface TokenStoreDeps {
  getStored: () => Promise<string | null>;
  setStored: (token: string) => Promise<unknown>;
  clearStored: () => Promise<unknown>;
  storage: () => Pick<Storage, "getItem" | "removeItem">;
}

const commandDeps: TokenStoreDeps = {
  getStored: () => invoke("get_auth_token"),
  setStored: (token) => invoke("set_auth_token", { token }),
  clearStored: () => invoke("clear_auth_token"),
  storage: () => localStorage,
};

/** Reads and removes the legacy key; a storage failure counts as no value. */
function takeLegacyToken(storage: () => Pick<Storage, "getItem" | "removeItem">): string | null {
  try {
    const store = storage();
    const value = store.getItem(legacyTokenKey);
    if (value !== null) store.removeItem(legacyTokenKey);
    return value;
  } catch {
    return null;
  }
}

export function createTokenStore(deps: TokenStoreDeps = commandDeps): TokenStore {
  let token: string | null = null;
  let loading: Promise<void> | null = null;
  // Bumped by every save and forget: a load that finishes after one of them is stale.
  let changes = 0;

  const store = (value: string) => void deps.setStored(value).catch(() => undefined);

  async function load(): Promise<void> {
    const legacy = takeLegacyToken(deps.storage);
    if (legacy !== null && legacy !== "") {
      token = legacy;
      store(legacy);
      return;
    }
    const seen = changes;
    let stored: unknown = null;
    try {
      stored = await deps.getStored();
    } catch {
      stored = null;
    }
    if (changes !== seen) return;
    token = typeof stored === "string" && stored !== "" ? stored : null;
  }

  return {
    loadToken() {
      loading ??= load();
      return loading;
    },
    currentToken: () => token,
    saveToken(value) {
      changes++;
      token = value;
      store(value);
    },
    forgetToken() {
      changes++;
      token = null;
      void deps.clearStored().catch(() => undefined);
    },
  };
}

/** The page's token store. */
export const tokenStore = createTokenStore();
