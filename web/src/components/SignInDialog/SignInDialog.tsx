// The sign-in dialog: e-mail and password with a remembered e-mail, the two-step code when the
// account has one, or sign-in through the system browser.
import { useId, useState } from "preact/hooks";
import { browserSignIn } from "../../lib/browserSignIn";
import { openUrl } from "../../lib/commands";
import { loginWithPassword, verifyTwoStepCode, type ApiUser } from "../../lib/webApi";
import { ModalDialog } from "../ModalDialog/ModalDialog";
import { codeLength, OtpInput } from "./OtpInput";
import {
  isValidEmail,
  isValidPassword,
  minPasswordLength,
  readRememberedEmail,
  rememberEmail,
  resetPasswordUrl,
  signUpUrl,
} from "./signIn";
import "./SignInDialog.css";

export interface SignInDialogProps {
  onClose: () => void;
  onSignedIn: (user: ApiUser) => void;
}

const fallbackText = "Could not sign in.";

/** The text a failed step shows: an error's message, else the fallback. */
function failureText(e: unknown, fallback = fallbackText): string {
  return e instanceof Error ? e.message : fallback;
}

/** Links open in the browser; a failure to open one is not shown. */
const open = (url: string) => void openUrl(url).catch(() => undefined);

/**
 * For the small buttons beside the fields: pressing one leaves the focus where it is. Taking it
 * would blur a field, whose error line then appears and moves the button away from the pointer
 * before the press ends, so the click would be lost.
 */
const keepFocus = (event: MouseEvent) => event.preventDefault();

export function SignInDialog({ onClose, onSignedIn }: SignInDialogProps) {
  const [remembered] = useState(readRememberedEmail);
  const [email, setEmail] = useState(remembered ?? "");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [remember, setRemember] = useState(remembered !== null);
  const [emailTouched, setEmailTouched] = useState(false);
  const [passwordTouched, setPasswordTouched] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [mfaToken, setMfaToken] = useState<string | null>(null);
  const [code, setCode] = useState("");
  const emailId = useId();
  const passwordId = useId();

  const emailOk = isValidEmail(email);
  const passwordOk = isValidPassword(password);

  // Each step runs to its end even if the dialog is closed meanwhile: a late success still signs in.
  const signIn = async () => {
    setEmailTouched(true);
    setPasswordTouched(true);
    if (!emailOk || !passwordOk || busy) return;
    setError(null);
    setBusy(true);
    try {
      const outcome = await loginWithPassword(email.trim(), password);
      if ("mfaRequired" in outcome) {
        setMfaToken(outcome.mfaToken);
        setBusy(false);
        return;
      }
      rememberEmail(remember, email);
      onSignedIn(outcome.user);
    } catch (e) {
      setError(failureText(e));
      setBusy(false);
    }
  };

  const verify = async (digits: string) => {
    if (digits.length !== codeLength || busy || mfaToken === null) return;
    setError(null);
    setBusy(true);
    try {
      const user = await verifyTwoStepCode(mfaToken, digits);
      rememberEmail(remember, email);
      onSignedIn(user);
    } catch (e) {
      setError(failureText(e, "Invalid code."));
      setBusy(false);
    }
  };

  const signInInBrowser = async () => {
    if (busy) return;
    setError(null);
    setBusy(true);
    try {
      onSignedIn(await browserSignIn());
    } catch (e) {
      setError(failureText(e));
      setBusy(false);
    }
  };

  const back = () => {
    setMfaToken(null);
    setCode("");
    setError(null);
  };

  const onEnter = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void signIn();
    }
  };

  const errorLine = error ? <p class="signin-error" role="alert">{error}</p> : null;

  if (mfaToken !== null) {
    const footer = (
      <>
        <button type="button" class="btn btn-outline" disabled={busy} onClick={back}>
          Back
        </button>
        <button type="button" class="btn" disabled={busy || code.length < codeLength} onClick={() => void verify(code)}>
          {busy ? "Verifying…" : "Verify"}
        </button>
      </>
    );
    return (
      <ModalDialog title="Two-step verification" onClose={onClose} footer={footer}>
        {errorLine}
        <p class="signin-hint">Enter the 6-digit code from your authenticator app.</p>
        <OtpInput value={code} onChange={setCode} onComplete={(c) => void verify(c)} disabled={busy} />
      </ModalDialog>
    );
  }

  const footer = (
    <>
      <button type="button" class="btn btn-outline" disabled={busy} onClick={onClose}>
        Cancel
      </button>
      <button type="button" class="btn" disabled={busy} onClick={() => void signIn()}>
        {busy ? "Signing in…" : "Sign in"}
      </button>
    </>
  );
  return (
    <ModalDialog title="Sign in to Pellora" onClose={onClose} footer={footer}>
      {errorLine}
      <div class="signin-field">
        <label class="signin-label" for={emailId}>
          Email
        </label>
        <input
          id={emailId}
          class="signin-input"
          type="email"
          autoComplete="username"
          placeholder="you@example.com"
          value={email}
          onInput={(e) => setEmail(e.currentTarget.value)}
          onBlur={() => setEmailTouched(true)}
          onKeyDown={onEnter}
        />
        {emailTouched && !emailOk && <span class="signin-field-error">Enter a valid email address.</span>}
      </div>
      <div class="signin-field">
        <label class="signin-label" for={passwordId}>
          Password
        </label>
        <span class="signin-password">
          <input
            id={passwordId}
            class="signin-input"
            type={showPassword ? "text" : "password"}
            autoComplete="current-password"
            placeholder="Your password"
            value={password}
            onInput={(e) => setPassword(e.currentTarget.value)}
            onBlur={() => setPasswordTouched(true)}
            onKeyDown={onEnter}
          />
          <button
            type="button"
            class="signin-eye"
            onMouseDown={keepFocus}
            aria-label={showPassword ? "Hide password" : "Show password"}
            onClick={() => setShowPassword((s) => !s)}
          >
            <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
              stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
              <path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7-10-7-10-7z" />
              <circle cx="12" cy="12" r="3" />
            </svg>
          </button>
        </span>
        {passwordTouched && !passwordOk && (
          <span class="signin-field-error">Password must be at least {minPasswordLength} characters.</span>
        )}
      </div>
      <div class="signin-remember">
        <label>
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.currentTarget.checked)} />
          Remember my email
        </label>
        <button type="button" class="linkbtn" onMouseDown={keepFocus} onClick={() => open(resetPasswordUrl(email))}>
          Forgot password?
        </button>
      </div>
      <div class="signin-divider">
        <span>or</span>
      </div>
      <div class="signin-center">
        <button type="button" class="linkbtn" onMouseDown={keepFocus} onClick={() => void signInInBrowser()}>
          Sign in with Google or Microsoft
        </button>
      </div>
      <p class="signin-signup">
        New here?{" "}
        <button type="button" class="linkbtn" onMouseDown={keepFocus} onClick={() => open(signUpUrl)}>
          Create an account
        </button>
      </p>
    </ModalDialog>
  );
}
