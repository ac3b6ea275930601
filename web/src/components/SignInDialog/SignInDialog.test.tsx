import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../lib/bridge";
import { installBrowserSignInHooks } from "../../lib/browserSignIn";
import { onBrowserAuthCallback, openUrl, startAuthLoopback } from "../../lib/commands";
import { webOrigin } from "../../lib/config";
import { tokenStore } from "../../lib/tokenStore";
import { fakeApi, type ApiRoute } from "../../test/fakeApi";
import { fakeShell, type FakeShell } from "../../test/fakeShell";
import { SignInDialog } from "./SignInDialog";

const user = { name: "Ada", email: "ada@example.com", emailVerified: true };

let shell: FakeShell;
let restore: ReturnType<typeof setTransport>;

beforeEach(() => {
  shell = fakeShell({ set_auth_token: () => null, clear_auth_token: () => null, open_url: () => null, start_auth_loopback: () => 40404 });
  restore = setTransport(shell.transport);
});
afterEach(() => {
  tokenStore.forgetToken();
  setTransport(restore);
  installBrowserSignInHooks(null);
  vi.unstubAllGlobals();
});

function open(routes: Record<string, ApiRoute> = {}) {
  const api = fakeApi(routes);
  vi.stubGlobal("fetch", api.fetch);
  const onSignedIn = vi.fn();
  const onClose = vi.fn();
  render(<SignInDialog onClose={onClose} onSignedIn={onSignedIn} />);
  return { api, onSignedIn, onClose };
}

const email = () => screen.getByLabelText("Email") as HTMLInputElement;
const password = () => screen.getByLabelText("Password") as HTMLInputElement;
const type = (input: HTMLInputElement, text: string) => fireEvent.input(input, { target: { value: text } });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("SignInDialog credentials", () => {
  it("an empty form shows both field errors and sends nothing", () => {
    const { api } = open();
    expect(document.activeElement).toBe(email());
    fireEvent.click(button("Sign in"));
    expect(screen.getByText("Enter a valid email address.")).toBeTruthy();
    expect(screen.getByText("Password must be at least 4 characters.")).toBeTruthy();
    expect(api.requests).toEqual([]);
  });

  it("a remembered e-mail fills the field; signing in unticked forgets it", async () => {
    localStorage.setItem("pl:si:email", "ada@example.com");
    const { api, onSignedIn } = open({ "POST /auth/desktop/login": () => ({ body: { token: "tok-1", user } }) });
    expect(email().value).toBe("ada@example.com");
    const remember = screen.getByRole("checkbox", { name: "Remember my email" }) as HTMLInputElement;
    expect(remember.checked).toBe(true);
    fireEvent.click(remember);
    type(password(), "pass");
    fireEvent.keyDown(password(), { key: "Enter" });
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledWith(user));
    expect(api.requests[0]?.body).toBe('{"email":"ada@example.com","password":"pass"}');
    expect(localStorage.getItem("pl:si:email")).toBeNull();
    expect(tokenStore.currentToken()).toBe("tok-1");
    expect(shell.calls).toContainEqual({ cmd: "set_auth_token", args: { token: "tok-1" } });
  });

  it("shows the server's refusal and keeps the fields", async () => {
    open({ "POST /auth/desktop/login": () => ({ status: 401, body: { message: "Wrong email or password." } }) });
    type(email(), "ada@example.com");
    type(password(), "nope");
    fireEvent.click(button("Sign in"));
    expect(button("Signing in…").disabled).toBe(true);
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Wrong email or password.");
    expect(button("Sign in").disabled).toBe(false);
    expect([email().value, password().value]).toEqual(["ada@example.com", "nope"]);
  });

  it("the eye shows and hides the password", () => {
    open();
    expect(password().type).toBe("password");
    fireEvent.click(button("Show password"));
    expect(password().type).toBe("text");
    fireEvent.click(button("Hide password"));
    expect(password().type).toBe("password");
  });

  it("the forgot-password link carries the e-mail; sign-up opens its page", async () => {
    open();
    type(email(), "a b@c");
    fireEvent.click(button("Forgot password?"));
    fireEvent.click(button("Create an account"));
    await waitFor(() =>
      expect(shell.calls.filter((c) => c.cmd === "open_url").map((c) => c.args.url)).toEqual([
        `${webOrigin}/reset-password?email=a%20b%40c`,
        `${webOrigin}/signup`,
      ]),
    );
  });
});

describe("SignInDialog two-step", () => {
  const mfaRoutes = (mfa: ApiRoute): Record<string, ApiRoute> => ({
    "POST /auth/desktop/login": () => ({ body: { mfaRequired: true, mfaToken: "mfa-1" } }),
    "POST /auth/desktop/mfa": mfa,
  });

  async function toTwoStep() {
    type(email(), "ada@example.com");
    type(password(), "pass");
    fireEvent.click(button("Sign in"));
    await screen.findByText("Enter the 6-digit code from your authenticator app.");
  }
  const typeCode = (digits: string) =>
    [...digits].forEach((d, i) => fireEvent.input(screen.getAllByRole("textbox")[i] as HTMLInputElement, { target: { value: d } }));

  it("the sixth digit sends the code at once and signs in, remembering the e-mail", async () => {
    const { api, onSignedIn } = open(mfaRoutes(() => ({ body: { token: "tok-2", user } })));
    await toTwoStep();
    expect(button("Verify").disabled).toBe(true);
    typeCode("123456");
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledWith(user));
    expect(api.to("/auth/desktop/mfa")[0]?.body).toBe('{"mfaToken":"mfa-1","code":"123456"}');
    expect(localStorage.getItem("pl:si:email")).toBeNull();
    expect(tokenStore.currentToken()).toBe("tok-2");
  });

  it("a refused code keeps the digits; Back keeps the e-mail and password and forgets the code", async () => {
    open(mfaRoutes(() => ({ status: 400, body: {} })));
    await toTwoStep();
    typeCode("654321");
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Invalid code.");
    expect((screen.getAllByRole("textbox") as HTMLInputElement[]).map((b) => b.value).join("")).toBe("654321");
    fireEvent.click(button("Back"));
    expect([email().value, password().value]).toEqual(["ada@example.com", "pass"]);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("SignInDialog in the browser", () => {
  it("signs in through the loopback callback and leaves the remembered e-mail alone", async () => {
    localStorage.setItem("pl:si:email", "kept@example.com");
    installBrowserSignInHooks({ openUrl, startLoopback: startAuthLoopback, onCallback: onBrowserAuthCallback });
    const { onSignedIn } = open({ "POST /auth/desktop/exchange": () => ({ body: { token: "tok-3", user } }) });
    fireEvent.click(screen.getByRole("checkbox", { name: "Remember my email" }));
    fireEvent.click(button("Sign in with Google or Microsoft"));
    await waitFor(() => expect(shell.calls.some((c) => c.cmd === "open_url")).toBe(true));
    const page = new URL(String(shell.calls.find((c) => c.cmd === "open_url")?.args.url));
    expect([...page.searchParams.keys()]).toEqual(["port", "state", "code_challenge"]);
    expect(page.searchParams.get("port")).toBe("40404");
    shell.emit("browser-auth-callback", `http://127.0.0.1:40404/?state=${page.searchParams.get("state")}&code=c1`);
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledWith(user));
    expect(shell.listened()).toEqual([]);
    expect(localStorage.getItem("pl:si:email")).toBe("kept@example.com");
  });

  it("a listener that cannot start shows the sign-in fallback", async () => {
    installBrowserSignInHooks({
      openUrl,
      startLoopback: () => Promise.reject("Address already in use"),
      onCallback: onBrowserAuthCallback,
    });
    open();
    fireEvent.click(button("Sign in with Google or Microsoft"));
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Could not sign in.");
  });
});
