// The root view's account steps: the user found at start, sign-in, sign-out, the usage ping.
// Each test loads the page's modules afresh: the token store loads once per page start.
import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeApi } from "../../test/fakeApi";
import { fakeShell } from "../../test/fakeShell";

const user = { name: "Ada Lovelace", email: "ada@example.com", emailVerified: true };
const GB = 1024 ** 3;
// Loading the whole page afresh is slow on a busy machine: these bound hangs only.
const slow = { timeout: 20_000 };

afterEach(() => vi.unstubAllGlobals());

async function start(stored: string | null) {
  vi.resetModules();
  const { setTransport } = await import("../../lib/bridge");
  const { AppShell } = await import("./AppShell");
  const api = fakeApi({
    "GET /auth/me": (r) => (r.headers.authorization === "Bearer tok" ? { body: user } : { status: 401, body: {} }),
    "GET /storage/usage": () => ({ body: { used: GB, limit: 4 * GB } }),
    "POST /auth/desktop/login": () => ({ body: { token: "tok", user } }),
  });
  vi.stubGlobal("fetch", api.fetch);
  const shell = fakeShell({
    list_drives: () => [],
    get_auth_token: () => stored,
    set_auth_token: () => null,
    clear_auth_token: () => null,
    send_telemetry_ping: () => null,
  });
  setTransport(shell.transport);
  render(<AppShell />);
  const commands = (name: string) => shell.calls.filter((c) => c.cmd === name);
  return { api, commands };
}

describe("AppShell account", { timeout: 60_000 }, () => {
  it("a stored token gives the user and the drive usage; signing out asks nothing of the server", async () => {
    const { api, commands } = await start("tok");
    const account = await screen.findByTitle("Sign out", {}, slow);
    expect(account.textContent).toBe("ADAda LovelaceSign out");
    expect((await screen.findByText("Pellora Drive", {}, slow)).parentElement?.textContent).toBe("Pellora Drive1.00 GB / 4.00 GB");
    expect(api.to("/storage/usage")[0]?.headers.authorization).toBe("Bearer tok");
    const requests = api.requests.length;

    fireEvent.click(account);
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    expect(screen.queryByText("Pellora Drive")).toBeNull();
    await waitFor(() => expect(commands("clear_auth_token")).toHaveLength(1), slow);
    expect(api.requests).toHaveLength(requests);
  });

  it("with no stored sign-in nothing is asked; signing in shows the user and loads the usage", async () => {
    const { api, commands } = await start(null);
    await waitFor(() => expect(commands("get_auth_token")).toHaveLength(1), slow);
    expect(commands("send_telemetry_ping")).toHaveLength(1);
    expect(api.requests).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    fireEvent.input(screen.getByLabelText("Email"), { target: { value: "ada@example.com" } });
    fireEvent.input(screen.getByLabelText("Password"), { target: { value: "secret" } });
    fireEvent.click(screen.getAllByRole("button", { name: "Sign in" }).at(-1) as HTMLElement);
    await screen.findByTitle("Sign out", {}, slow);
    expect(screen.queryByRole("dialog")).toBeNull();
    await screen.findByText("Pellora Drive", {}, slow);
    expect(commands("set_auth_token").map((c) => c.args)).toEqual([{ token: "tok" }]);
  });

  it("a token left in the page's storage is moved to the credential store and used", async () => {
    localStorage.setItem("pl:token", "tok");
    const { commands } = await start(null);
    await screen.findByTitle("Sign out", {}, slow);
    expect(localStorage.getItem("pl:token")).toBeNull();
    expect(commands("get_auth_token")).toEqual([]);
    expect(commands("set_auth_token").map((c) => c.args)).toEqual([{ token: "tok" }]);
  });
});
