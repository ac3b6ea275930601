import { webcrypto } from "node:crypto";
import { describe, expect, it } from "vitest";
import { base64url, challengeFor, componentEncode, makePkce, type PkceCrypto } from "./pkce";

const source = webcrypto as unknown as PkceCrypto;

describe("PKCE values", () => {
  it("the S256 challenge of the example in RFC 7636", async () => {
    expect(await challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", source)).toBe(
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
    );
  });

  it("verifier 43 and state 22 characters of the base64url alphabet, fresh each time", async () => {
    const a = await makePkce(source);
    const b = await makePkce(source);
    expect(a.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(a.challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(a.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(a.challenge).toBe(await challengeFor(a.verifier, source));
    expect(b.verifier).not.toBe(a.verifier);
    expect(b.state).not.toBe(a.state);
  });

  it.each([
    [[], ""],
    [[0xfb, 0xff], "-_8"],
    [[0xff, 0xfe, 0xfd], "__79"],
    [[0x66, 0x6f], "Zm8"],
  ])("base64url of %j is %s", (bytes, text) => {
    expect(base64url(new Uint8Array(bytes))).toBe(text);
  });
});

describe("componentEncode", () => {
  it.each([
    ["AZaz09-_.!~*'()", "AZaz09-_.!~*'()"],
    ["a b+c@d.e", "a%20b%2Bc%40d.e"],
    ["é☁", "%C3%A9%E2%98%81"],
    ["x\uD800y", "x%EF%BF%BDy"],
  ])("%s", (text, encoded) => {
    expect(componentEncode(text)).toBe(encoded);
  });
});
