import { describe, expect, it } from "vitest";
import { fakeApi, fakeApiBase, type ApiRoute } from "../test/fakeApi";
import { createTokenStore } from "./tokenStore";
import { createWebApiClient, errorText, OfflineError, offlineText, unreachableText } from "./webApi";

const user = { name: "Ada", email: "ada@example.com", emailVerified: true };

function client(routes: Record<string, ApiRoute> | "offline", { token = null as string | null, offline = false } = {}) {
  const api = fakeApi(routes);
  const commands: string[] = [];
  const tokens = createTokenStore({
    getStored: async () => token,
    setStored: async (t) => void commands.push(`set:${t}`),
    clearStored: async () => void commands.push("clear"),
    storage: () => localStorage,
  });
  const c = createWebApiClient({ fetch: api.fetch, base: fakeApiBase, offline: () => offline, tokens });
  return { c, api, tokens, commands };
}

describe("errorText", () => {
  it.each([
    ['{"message":"Wrong password."}', "Wrong password."],
    ['{"message":["email must be an email","password too short"]}', "email must be an email"],
    ['{"message":[]}', "Fallback."],
    ['{"message":null}', "Fallback."],
    ['{"error":"Unauthorized"}', "Fallback."],
    ["null", "Fallback."],
    ['"just a text"', "Fallback."],
    ["<html>Bad gateway</html>", "Fallback."],
    ["", "Fallback."],
  ])("%s gives %s", (body, text) => {
    expect(errorText(body, "Fallback.")).toBe(text);
  });
});

describe("requests", () => {
  it("sends JSON bodies with their keys in order and the token only on authenticated calls", async () => {
    const { c, api, tokens } = client({
      "POST /auth/desktop/login": () => ({ body: { token: "t2", user } }),
      "POST /auth/desktop/mfa": () => ({ body: { token: "t3", user } }),
      "POST /auth/desktop/exchange": () => ({ body: { token: "t4", user } }),
    });
    tokens.saveToken("t1");
    await c.loginWithPassword("ada@example.com", " pass ");
    await c.verifyTwoStepCode("mfa-1", "123456");
    await c.exchangeBrowserCode("code-1", "verifier-1");
    expect(api.requests.map((r) => [r.path, r.body, r.headers.authorization, r.headers["content-type"]])).toEqual([
      ["/auth/desktop/login", '{"email":"ada@example.com","password":" pass "}', undefined, "application/json"],
      ["/auth/desktop/mfa", '{"mfaToken":"mfa-1","code":"123456"}', undefined, "application/json"],
      ["/auth/desktop/exchange", '{"code":"code-1","codeVerifier":"verifier-1"}', "Bearer t3", "application/json"],
    ]);
    expect(tokens.currentToken()).toBe("t4");
  });

  it("GET requests carry no body and no content type", async () => {
    const { c, api, tokens } = client({ "GET /storage/usage": () => ({ body: { used: 1, limit: 2 } }) });
    tokens.saveToken("tok");
    expect(await c.fetchDriveUsage()).toEqual({ used: 1, limit: 2 });
    expect(api.requests[0]).toEqual({ method: "GET", path: "/storage/usage", headers: { authorization: "Bearer tok" }, body: null });
  });

  it.each([
    [false, unreachableText],
    [true, offlineText],
  ])("no response at all (offline %s) is an OfflineError", async (offline, text) => {
    const { c } = client("offline", { offline });
    const failure = c.loginWithPassword("a@b.c", "pass").catch((e: unknown) => e);
    await expect(failure).resolves.toBeInstanceOf(OfflineError);
    await expect(failure).resolves.toMatchObject({ name: "OfflineError", message: text });
  });

  it.each([
    ["loginWithPassword", (c: ReturnType<typeof client>["c"]) => c.loginWithPassword("a@b.c", "pass"), "POST /auth/desktop/login", "Could not sign in."],
    ["verifyTwoStepCode", (c: ReturnType<typeof client>["c"]) => c.verifyTwoStepCode("m", "1"), "POST /auth/desktop/mfa", "Invalid code."],
    ["exchangeBrowserCode", (c: ReturnType<typeof client>["c"]) => c.exchangeBrowserCode("c", "v"), "POST /auth/desktop/exchange", "Could not complete sign-in."],
    ["fetchDriveUsage", (c: ReturnType<typeof client>["c"]) => c.fetchDriveUsage(), "GET /storage/usage", "Could not load usage."],
    ["fetchDrivePlans", (c: ReturnType<typeof client>["c"]) => c.fetchDrivePlans(), "GET /storage/plans", "Could not load plans."],
    ["listDriveFolders", (c: ReturnType<typeof client>["c"]) => c.listDriveFolders(), "GET /storage/browse", "Could not browse."],
    ["createDriveFolder", (c: ReturnType<typeof client>["c"]) => c.createDriveFolder("x"), "POST /storage/folders", "Could not create folder."],
  ])("%s fails with the server's message, else its own text", async (_name, call, route, fallback) => {
    const withMessage = client({ [route]: () => ({ status: 400, body: { message: ["First.", "Second."] } }) });
    await expect(call(withMessage.c)).rejects.toThrow("First.");
    const without = client({ [route]: () => ({ status: 500, body: "<html>oops</html>" }) });
    await expect(call(without.c)).rejects.toThrow(fallback);
  });
});

describe("sign-in replies", () => {
  it("a second-factor demand stores nothing", async () => {
    const { c, tokens, commands } = client({
      "POST /auth/desktop/login": () => ({ body: { mfaRequired: true, mfaToken: "mfa-7" } }),
    });
    expect(await c.loginWithPassword("a@b.c", "pass")).toEqual({ mfaRequired: true, mfaToken: "mfa-7" });
    expect(tokens.currentToken()).toBeNull();
    expect(commands).toEqual([]);
  });

  it("a success stores the token in the credential store and gives the user", async () => {
    const { c, tokens, commands } = client({
      "POST /auth/desktop/login": () => ({ body: { token: "tok-9", user: { ...user, extra: 1 } } }),
    });
    expect(await c.loginWithPassword("a@b.c", "pass")).toEqual({ user });
    expect(tokens.currentToken()).toBe("tok-9");
    expect(commands).toEqual(["set:tok-9"]);
  });

  it("a success without a token is not a sign-in", async () => {
    const { c, tokens } = client({ "POST /auth/desktop/mfa": () => ({ body: { user } }) });
    await expect(c.verifyTwoStepCode("m", "123456")).rejects.toThrow("Invalid code.");
    expect(tokens.currentToken()).toBeNull();
  });

  it("a success body that is not JSON fails with the reader's error", async () => {
    const { c } = client({ "POST /auth/desktop/login": () => ({ body: "not json" }) });
    await expect(c.loginWithPassword("a@b.c", "pass")).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe("fetchCurrentUser", () => {
  it("asks nothing without a stored token", async () => {
    const { c, api } = client({});
    expect(await c.fetchCurrentUser()).toBeNull();
    expect(api.requests).toEqual([]);
  });

  it.each([
    ["success", { status: 200, body: user }, user, "tok", []],
    ["401 forgets the token here and in the store", { status: 401, body: {} }, null, null, ["clear"]],
    ["500 keeps it", { status: 500, body: {} }, null, "tok", []],
    ["an unreadable body keeps it", { status: 200, body: "{" }, null, "tok", []],
  ] as const)("%s", async (_name, answer, expected, token, commands) => {
    const { c, api, tokens, commands: sent } = client({ "GET /auth/me": () => answer }, { token: "tok" });
    expect(await c.fetchCurrentUser()).toEqual(expected);
    expect(api.to("/auth/me")[0]?.headers.authorization).toBe("Bearer tok");
    expect(tokens.currentToken()).toBe(token);
    expect(sent).toEqual(commands);
  });

  it("no network keeps the token", async () => {
    const { c, tokens } = client("offline", { token: "tok" });
    expect(await c.fetchCurrentUser()).toBeNull();
    expect(tokens.currentToken()).toBe("tok");
  });

  it("a 401 from a drive call leaves the token in place", async () => {
    const { c, tokens } = client({ "GET /storage/usage": () => ({ status: 401, body: {} }) }, { token: "tok" });
    await tokens.loadToken();
    await expect(c.fetchDriveUsage()).rejects.toThrow("Could not load usage.");
    expect(tokens.currentToken()).toBe("tok");
  });
});
