// The values of one browser sign-in (PKCE, RFC 7636, method S256) and the encoding of query values.

/** Unpadded base64url (RFC 4648, section 5). */
export function base64url(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export interface PkceCrypto {
  getRandomValues<T extends Uint8Array>(array: T): T;
  subtle: Pick<SubtleCrypto, "digest">;
}

export interface PkceValues {
  /** 32 random bytes: 43 characters. */
  verifier: string;
  /** SHA-256 of the verifier's UTF-8 bytes: 43 characters. */
  challenge: string;
  /** 16 random bytes: 22 characters; the callback must carry it back unchanged. */
  state: string;
}

function randomText(source: PkceCrypto, length: number): string {
  return base64url(source.getRandomValues(new Uint8Array(length)));
}

export async function challengeFor(verifier: string, source: PkceCrypto = crypto): Promise<string> {
  const digest = await source.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

export async function makePkce(source: PkceCrypto = crypto): Promise<PkceValues> {
  const verifier = randomText(source, 32);
  const challenge = await challengeFor(verifier, source);
  return { verifier, challenge, state: randomText(source, 16) };
}

/**
 * A query value: UTF-8, with every byte other than ASCII letters, digits and - _ . ! ~ * ' ( )
 * written as "%" and two upper-case hex digits. Lone surrogates become U+FFFD, not an exception.
 */
export function componentEncode(text: string): string {
  let out = "";
  for (const byte of new TextEncoder().encode(text)) {
    const c = String.fromCharCode(byte);
    out += /[A-Za-z0-9\-_.!~*'()]/.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return out;
}
