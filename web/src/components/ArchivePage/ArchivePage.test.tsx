import { fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../lib/bridge";
import { tokenStore } from "../../lib/tokenStore";
import type { ArchiveResult, DeleteResult, ScanResult } from "../../lib/types";
import type { ApiUser } from "../../lib/webApi";
import { fakeApi, type ApiRoute } from "../../test/fakeApi";
import { fakeShell, type FakeShell } from "../../test/fakeShell";
import { scanFixture } from "../AppShell/fixture";
import { ArchivePage } from "./ArchivePage";

const user: ApiUser = { name: "Ada", email: "ada@example.com", emailVerified: true };
const MB = 1_000_000;
const plans = {
  tiers: [
    { id: "free", name: "Free", bytes: 5e9, price: 0, currency: "USD", current: true },
    { id: "plus", name: "Plus", bytes: 1e11, price: 4.99, currency: "USD", current: false },
  ],
  included: { bytes: 5e9, source: "free" },
};

let shell: FakeShell;
let restore: ReturnType<typeof setTransport>;
let answers: ArchiveResult[];

beforeEach(() => {
  answers = [];
  shell = fakeShell({
    set_auth_token: () => null,
    clear_auth_token: () => null,
    archive_to_drive: () => answers.shift() ?? { ok: true, error: null, bytes: 1 },
  });
  restore = setTransport(shell.transport);
});
afterEach(() => {
  tokenStore.forgetToken();
  setTransport(restore);
  vi.unstubAllGlobals();
});

function show({
  who = user as ApiUser | null,
  result = scanFixture() as ScanResult | null,
  usage = { used: 100 * MB, limit: 2000 * MB },
  routes = {} as Record<string, ApiRoute>,
} = {}) {
  const api = fakeApi({
    "GET /storage/usage": () => ({ body: usage }),
    "GET /storage/plans": () => ({ body: plans }),
    "GET /storage/browse": () => ({ body: { folders: [{ id: "arch-1", name: "Virorov Uvoride Archive" }] } }),
    ...routes,
  });
  vi.stubGlobal("fetch", api.fetch);
  const props = { onSignIn: vi.fn(), requestDelete: vi.fn(), onRemoved: vi.fn() };
  render(<ArchivePage user={who} result={result} {...props} />);
  return { api, ...props };
}

const row = (name: string) => screen.getByText(name).closest("label") as HTMLElement;
const uploads = () => shell.calls.filter((c) => c.cmd === "archive_to_drive").map((c) => c.args);

describe("ArchivePage empty states", () => {
  it.each([
    ["no user", null, scanFixture(), "Sign in to use Archive"],
    ["an unverified e-mail", { ...user, emailVerified: false }, scanFixture(), "Verify your email first"],
    ["no scan", user, null, "Run a scan first"],
  ])("%s", (_name, who, result, heading) => {
    const { onSignIn } = show({ who, result });
    expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Archive to Drive" })).toBeTruthy();
    if (who === null) {
      fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
      expect(onSignIn).toHaveBeenCalled();
    }
  });
});

describe("ArchivePage batch", () => {
  it("copies the selection one after another; a network failure marks that file only", async () => {
    tokenStore.saveToken("tok");
    answers = [
      { ok: true, error: null, bytes: 1 },
      { ok: false, error: "network", bytes: 0 },
    ];
    const { api, requestDelete, onRemoved } = show();
    await screen.findByRole("region", { name: "Your Drive plan" });
    expect(screen.getByText(/Drive space left/).textContent).toBe("Drive space left: 1.77 GB of 1.86 GB");
    const copy = screen.getByRole("button", { name: "Copy to Drive" }) as HTMLButtonElement;
    expect(copy.disabled).toBe(true);
    for (const name of ["holiday.mp4", "trailer.mov", "backup.zip"]) fireEvent.click(row(name));
    fireEvent.click(screen.getByRole("button", { name: "Copy 3 to Drive" }));

    expect(await screen.findByText("Backed up 2 files to Drive. They’re safe in your Drive now.")).toBeTruthy();
    expect(uploads()).toEqual([
      { token: "tok", path: "/data/photos/Movies/holiday.mp4", name: "holiday.mp4", folderId: "arch-1" },
      { token: "tok", path: "/data/photos/Movies/trailer.mov", name: "trailer.mov", folderId: "arch-1" },
      { token: "tok", path: "/data/photos/backup.zip", name: "backup.zip", folderId: "arch-1" },
    ]);
    expect(["holiday.mp4", "trailer.mov", "backup.zip"].map((n) => row(n).querySelector(".archive-state")?.textContent)).toEqual([
      "✓ in Drive",
      "Failed",
      "✓ in Drive",
    ]);
    // Only the failed file still counts as selected; usage is asked again after the batch.
    expect(screen.getByRole("button", { name: "Copy 1 to Drive" })).toBeTruthy();
    expect(api.to("/storage/usage")).toHaveLength(2);

    const box = screen.getByText(/backed up\. To reclaim the space/).parentElement as HTMLElement;
    expect(box.textContent).toContain("2 files backed up.");
    fireEvent.click(within(box).getByRole("button", { name: "Delete local copies" }));
    expect(requestDelete).toHaveBeenCalledWith(["/data/photos/Movies/holiday.mp4", "/data/photos/backup.zip"], 600 * MB, expect.any(Function));
    const done = requestDelete.mock.calls[0]?.[2] as (r: DeleteResult) => void;
    done({ deleted: 1, failed: ["/data/photos/backup.zip"] });
    await waitFor(() => expect(screen.getByText("Local copies removed. Refresh a scan to update sizes.")).toBeTruthy());
    expect(onRemoved).toHaveBeenCalledWith(["/data/photos/Movies/holiday.mp4"]);
    expect(screen.queryByRole("button", { name: "Delete local copies" })).toBeNull();
    // The rows stay, still marked as copied.
    expect(row("holiday.mp4").querySelector(".archive-state")?.textContent).toBe("✓ in Drive");
  });

  it("out of drive space stops at once; the rest keep their state and stay selected", async () => {
    tokenStore.saveToken("tok");
    answers = [{ ok: false, error: "quota_exceeded", bytes: 0 }];
    show();
    await screen.findByRole("region", { name: "Your Drive plan" });
    for (const name of ["holiday.mp4", "trailer.mov"]) fireEvent.click(row(name));
    fireEvent.click(screen.getByRole("button", { name: "Copy 2 to Drive" }));
    expect(await screen.findByText("You’re out of Drive space. Upgrade your plan to archive more.")).toBeTruthy();
    expect(uploads()).toHaveLength(1);
    expect(row("trailer.mov").querySelector(".archive-state")?.textContent).toBe("");
    expect((row("trailer.mov").querySelector("input") as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText(/out of Drive space/)).toBeNull();
  });

  it("a selection larger than the space left shows the warning and emphasises the plans", async () => {
    show({ usage: { used: 1500 * MB, limit: 1800 * MB } });
    await screen.findByRole("region", { name: "Your Drive plan" });
    fireEvent.click(row("holiday.mp4"));
    expect(screen.getByText("▲ Not enough Drive space for your selection")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Copy/ })).toBeNull();
    expect(screen.getByRole("region", { name: "Your Drive plan" }).className).toContain("emphasized");
  });

  it("without a token the copy button asks to sign in", async () => {
    const { onSignIn } = show();
    await screen.findByRole("region", { name: "Your Drive plan" });
    fireEvent.click(row("backup.zip"));
    fireEvent.click(screen.getByRole("button", { name: "Copy 1 to Drive" }));
    expect(onSignIn).toHaveBeenCalled();
    expect(uploads()).toEqual([]);
  });

  it("a file over 5 GB is dimmed and cannot be picked; no usage shows …", async () => {
    const result = scanFixture();
    result.biggest.unshift({ name: "disk.img", path: "/data/disk.img", size: 5_368_709_121, category: "other" });
    show({ result, routes: { "GET /storage/usage": () => ({ status: 500, body: {} }) } });
    await screen.findByRole("region", { name: "Your Drive plan" });
    expect(row("disk.img").className).toContain("over");
    expect(row("disk.img").textContent).toContain("Over 5 GB");
    expect((row("disk.img").querySelector("input") as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByText(/Drive space left/).textContent).toBe("Drive space left: …");
  });
});
