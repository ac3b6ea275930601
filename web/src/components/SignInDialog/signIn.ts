// The sign-in form's rules: which e-mail and password may be sent, the remembered e-mail, and the
// vendor pages the dialog links to.
import { webOrigin } from "../../lib/config";
import { componentEncode } from "../../lib/pkce";

export const minPasswordLength = 4;
export const rememberedEmailKey = "pl:si:email";

/** Something, "@", something, ".", something, anywhere in the trimmed text. */
export function isValidEmail(email: string): boolean {
  return /\S+@\S+\.\S+/.test(email.trim());
}

/** Untrimmed: spaces count. */
export function isValidPassword(password: string): boolean {
  return password.length >= minPasswordLength;
}

/** The remembered e-mail, or null; an empty value or unreadable storage counts as none. */
export function readRememberedEmail(): string | null {
  try {
    const value = localStorage.getItem(rememberedEmailKey);
    return value === null || value === "" ? null : value;
  } catch {
    return null;
  }
}

/** After a successful password or two-step sign-in only. */
export function rememberEmail(remember: boolean, email: string): void {
  try {
    if (remember) {
      localStorage.setItem(rememberedEmailKey, email.trim());
    } else {
      localStorage.removeItem(rememberedEmailKey);
    }
  } catch {
    // Remembering is a convenience; the sign-in stands without it.
  }
}

export function resetPasswordUrl(email: string): string {
  const trimmed = email.trim();
  return `${webOrigin}/reset-password${trimmed === "" ? "" : `?email=${componentEncode(trimmed)}`}`;
}

export const signUpUrl = `${webOrigin}/signup`;
