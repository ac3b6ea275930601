// Sign-in through the system browser: the vendor's "/desktop-auth" page sends the browser on to the
// back end's loopback listener, whose callback event carries the code to exchange for a token.
import { webOrigin } from "./config";
import { componentEncode, makePkce, type PkceValues } from "./pkce";
import { exchangeBrowserCode, type ApiUser } from "./webApi";

/** The platform's part, installed once when the page starts. */
export interface BrowserSignInHooks {
  openUrl: (url: string) => Promise<unknown>;
  /** Starts a loopback listener; resolves to its port. */
  startLoopback: () => Promise<number>;
  /** Subscribes to the callback event; resolves to the function that ends the subscription. */
  onCallback: (handler: (url: string) => void) => Promise<() => void>;
}

/** What one attempt needs besides the hooks; tests pass their own. */
export interface BrowserSignInDeps {
  pkce: () => Promise<PkceValues>;
  exchange: (code: string, verifier: string) => Promise<ApiUser>;
}

export const signInTimeoutMs = 300_000;
export const notSetUpText = "Browser sign-in is not set up on this app.";
export const timedOutText = "Sign-in timed out. Please try again.";
export const stateMismatchText = "Sign-in verification failed. Please try again.";
export const cancelledText = "Sign-in was cancelled.";
export const subscribeFailedText = "Could not start sign-in.";

let installed: BrowserSignInHooks | null = null;

export function installBrowserSignInHooks(hooks: BrowserSignInHooks | null): void {
  installed = hooks;
}

/** The vendor page the browser opens: exactly `port`, `state` and `code_challenge`, in that order. */
export function desktopAuthUrl(port: number, state: string, challenge: string): string {
  return `${webOrigin}/desktop-auth?port=${port}&state=${componentEncode(state)}&code_challenge=${challenge}`;
}

/** The code of a callback address; fails when it answers another attempt or carries no code. */
export function callbackCode(callbackUrl: string, state: string): string {
  const query = new URL(callbackUrl).searchParams;
  if (query.get("state") !== state) throw new Error(stateMismatchText);
  const code = query.get("code");
  if (code === null || code === "") throw new Error(cancelledText);
  return code;
}

const defaultDeps: BrowserSignInDeps = { pkce: () => makePkce(), exchange: exchangeBrowserCode };

/**
 * Resolves to the signed-in user, or fails with an error whose message the dialog shows. A failure
 * that is not an error object (a rejected command) is passed on as it is.
 */
export async function browserSignIn(
  hooks: BrowserSignInHooks | null = installed,
  deps: BrowserSignInDeps = defaultDeps,
): Promise<ApiUser> {
  if (hooks === null) throw new Error(notSetUpText);
  const { verifier, challenge, state } = await deps.pkce();
  const port = await hooks.startLoopback();
  const callbackUrl = await waitForCallback(hooks, desktopAuthUrl(port, state, challenge));
  return deps.exchange(callbackCode(callbackUrl, state), verifier);
}

/** Subscribes, then opens the page; the first event, or the time-out, ends the subscription. */
function waitForCallback(hooks: BrowserSignInHooks, pageUrl: string): Promise<string> {
  return new Promise((resolve, reject) => {
    let over = false;
    let release: (() => void) | null = null;
    const finish = () => {
      over = true;
      clearTimeout(timer);
      release?.();
    };
    const timer = setTimeout(() => {
      finish();
      reject(new Error(timedOutText));
    }, signInTimeoutMs);

    hooks
      .onCallback((url) => {
        if (over) return;
        finish();
        resolve(url);
      })
      .then(
        (end) => {
          release = end;
          // An event or the time-out may have come first: nothing is left to wait for.
          if (over) return end();
          // Not awaited: a page that cannot be opened ends in the time-out.
          hooks.openUrl(pageUrl).catch(() => undefined);
        },
        (e: unknown) => {
          if (over) return;
          over = true;
          clearTimeout(timer);
          reject(e instanceof Error ? e : new Error(subscribeFailedText));
        },
      );
  });
}
