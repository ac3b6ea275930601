import { describe, expect, it } from "vitest";
import { webOrigin } from "../../lib/config";
import { isValidEmail, isValidPassword, readRememberedEmail, rememberEmail, resetPasswordUrl } from "./signIn";

describe("sign-in rules", () => {
  it.each([
    ["a@b.c", true],
    ["  name.last@mail.example.org  ", true],
    ["say a@b.c please", true],
    ["a@b", false],
    ["@b.c", false],
    ["a b@c", false],
    ["", false],
  ])("e-mail %j valid: %s", (email, valid) => {
    expect(isValidEmail(email)).toBe(valid);
  });

  it.each([
    ["abcd", true],
    ["abc", false],
    ["  a ", true],
    ["", false],
  ])("password %j valid: %s", (password, valid) => {
    expect(isValidPassword(password)).toBe(valid);
  });

  it("remembers the trimmed e-mail or forgets it; empty counts as none", () => {
    rememberEmail(true, "  ada@example.com ");
    expect(readRememberedEmail()).toBe("ada@example.com");
    rememberEmail(false, "ada@example.com");
    expect(localStorage.getItem("pl:si:email")).toBeNull();
    localStorage.setItem("pl:si:email", "");
    expect(readRememberedEmail()).toBeNull();
  });

  it("the reset page carries the typed e-mail, valid or not", () => {
    expect(resetPasswordUrl("  ")).toBe(`${webOrigin}/reset-password`);
    expect(resetPasswordUrl(" a+b@c ")).toBe(`${webOrigin}/reset-password?email=a%2Bb%40c`);
  });
});
