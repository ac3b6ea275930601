import { describe, expect, it, vi } from "vitest";
import type { ArchiveResult, BiggestFile, ScanNode, ScanResult } from "../../lib/types";
import type { ApiUser } from "../../lib/webApi";
import {
  archiveCandidates,
  archiveSingleFile,
  batchBanner,
  createArchiveFolderLookup,
  isSystemPath,
  runArchiveBatch,
  type ArchiveDeps,
} from "./archive";

const file = (size: number, path = "/d/big.iso"): ScanNode => ({ name: "big.iso", path, size, files: 1, category: "archive" });
const verified: ApiUser = { name: "A", email: "a@b.c", emailVerified: true };
const ok: ArchiveResult = { ok: true, error: null, bytes: 1 };
const failed = (error: ArchiveResult["error"]): ArchiveResult => ({ ok: false, error, bytes: 0 });

function deps(answer: () => Promise<ArchiveResult>, token: string | null = "tok"): ArchiveDeps & { uploads: unknown[][] } {
  const uploads: unknown[][] = [];
  return {
    uploads,
    currentToken: () => token,
    findArchiveFolder: async () => "folder-1",
    archiveToDrive: (...args) => {
      uploads.push(args);
      return answer();
    },
  };
}

function host(user: ApiUser | null = verified) {
  return { user, setToast: vi.fn(), setStatus: vi.fn(), openSignIn: vi.fn() };
}

describe("archiveSingleFile before any upload", () => {
  it.each([
    ["the grouping node is ignored", file(1, ""), verified, "tok", null, false],
    ["the node beyond the path limit is ignored", { ...file(1, ""), name: "1 item beyond the path limit" }, verified, "tok", null, false],
    ["a folder is not archived", { ...file(1), children: [] }, verified, "tok", "Folder archiving is coming soon. Archive individual files for now.", false],
    ["no user asks to sign in", file(1), null, "tok", "Sign in to archive files to your Drive.", true],
    ["an unverified e-mail stops it", file(1), { ...verified, emailVerified: false }, "tok", "Verify your email before archiving to Drive.", false],
    ["over 5 GiB is refused", file(5_368_709_121), verified, "tok", "big.iso is over the 5 GB limit. Big-file archiving is coming soon.", false],
    ["no token opens the sign-in without a toast", file(1), verified, null, null, true],
  ] as const)("%s", async (_name, node, user, token, toast, signIn) => {
    const h = host(user);
    const d = deps(async () => ok, token);
    await archiveSingleFile(node as ScanNode, h, d);
    expect(h.setToast.mock.calls).toEqual(toast === null ? [] : [[toast]]);
    expect(h.openSignIn).toHaveBeenCalledTimes(signIn ? 1 : 0);
    expect(h.setStatus).not.toHaveBeenCalled();
    expect(d.uploads).toEqual([]);
  });
});

describe("archiveSingleFile uploads", () => {
  it("5 GiB exactly goes up into the archive folder and ends backed up", async () => {
    const h = host();
    const d = deps(async () => ok);
    await archiveSingleFile(file(5_368_709_120), h, d);
    expect(d.uploads).toEqual([["tok", "/d/big.iso", "big.iso", "folder-1"]]);
    expect(h.setStatus.mock.calls).toEqual([
      ["/d/big.iso", "busy"],
      ["/d/big.iso", "done"],
    ]);
    expect(h.setToast.mock.calls).toEqual([
      ["Archiving big.iso to Drive…"],
      ["Backed up big.iso to Drive. You can now delete the local copy to free space."],
    ]);
  });

  it.each([
    ["quota_exceeded", "Out of Drive space. Upgrade your plan to archive more.", false],
    ["verify_email", "Verify your email before archiving to Drive.", false],
    ["unauthorized", "Your session expired. Sign in again to archive.", true],
    ["network", "Couldn't reach Drive to archive big.iso. Check your connection and try again.", false],
    ["io", "Could not archive big.iso. Please try again.", false],
    ["too_large", "Could not archive big.iso. Please try again.", false],
  ] as const)("%s fails with its toast", async (error, toast, signIn) => {
    const h = host();
    await archiveSingleFile(file(10), h, deps(async () => failed(error)));
    expect(h.setStatus).toHaveBeenLastCalledWith("/d/big.iso", "failed");
    expect(h.setToast).toHaveBeenLastCalledWith(toast);
    expect(h.openSignIn).toHaveBeenCalledTimes(signIn ? 1 : 0);
  });

  it.each([
    ["a rejected call", () => Promise.reject("invalid args `token` for command `archive_to_drive`")],
    ["a reply that is no result", () => Promise.resolve(null as unknown as ArchiveResult)],
  ])("%s counts as a server failure, never stays busy", async (_name, answer) => {
    const h = host();
    await archiveSingleFile(file(10), h, deps(answer));
    expect(h.setStatus).toHaveBeenLastCalledWith("/d/big.iso", "failed");
    expect(h.setToast).toHaveBeenLastCalledWith("Could not archive big.iso. Please try again.");
  });
});

describe("findArchiveFolder", () => {
  const archive = "Virorov Uvoride Archive";

  function lookup(folders: () => Promise<{ folders?: unknown }>) {
    let token: string | null = "tok-a";
    const calls: string[] = [];
    const find = createArchiveFolderLookup({
      currentToken: () => token,
      listDriveFolders: () => (calls.push("list"), folders()),
      createDriveFolder: async (name) => (calls.push(`create:${name}`), { id: "new-id" }),
    });
    return { find, calls, setToken: (t: string | null) => (token = t) };
  }

  it("takes the first folder of that exact name and keeps it for the same token only", async () => {
    const l = lookup(async () => ({
      folders: [
        { id: "x", name: "virorov uvoride archive" },
        { id: "first", name: archive },
        { id: "second", name: archive },
      ],
    }));
    expect(await l.find()).toBe("first");
    expect(await l.find()).toBe("first");
    expect(l.calls).toEqual(["list"]);
    l.setToken("tok-b");
    await l.find();
    expect(l.calls).toEqual(["list", "list"]);
  });

  it("creates the folder when there is none", async () => {
    const l = lookup(async () => ({ folders: [{ id: "o", name: "Other" }] }));
    expect(await l.find()).toBe("new-id");
    expect(l.calls).toEqual(["list", `create:${archive}`]);
  });

  it.each([
    ["a failed listing", () => Promise.reject(new Error("Could not browse."))],
    ["a reply without a folder list", async () => ({})],
  ])("%s gives none and the next call looks again", async (_name, folders) => {
    const l = lookup(folders);
    expect(await l.find()).toBeNull();
    expect(await l.find()).toBeNull();
    expect(l.calls).toEqual(["list", "list"]);
  });
});

describe("archive candidates", () => {
  it.each([
    ["C:\\Windows\\System32\\big.dll", true],
    ["/mnt/c/pagefile.sys", true],
    ["/mnt/c/HIBERFIL.SYS", true],
    ["/mnt/c/swapfile.sys.bak", false],
    ["/home/a/pagefile.txt", false],
  ])("%s is a system path: %s", (path, system) => {
    expect(isSystemPath(path)).toBe(system);
  });

  it("keeps the biggest files in order without system files, at most 40", () => {
    const biggest: BiggestFile[] = Array.from({ length: 50 }, (_, i) => ({
      name: `f${i}`,
      path: i === 0 ? "/mnt/c/pagefile.sys" : `/f${i}`,
      size: 100 - i,
      category: "other",
    }));
    const candidates = archiveCandidates({ biggest } as ScanResult);
    expect(candidates).toHaveLength(40);
    expect(candidates[0]?.path).toBe("/f1");
    expect(candidates[39]?.path).toBe("/f40");
  });
});

describe("the batch", () => {
  const files: BiggestFile[] = ["a", "b", "c"].map((n, i) => ({ name: n, path: `/${n}`, size: 10 * (i + 1), category: "video" }));

  async function batch(answers: ArchiveResult[]) {
    const statuses: [string, string][] = [];
    const d = deps(async () => answers.shift() ?? ok);
    const outcome = await runArchiveBatch(files, "tok", (p, s) => statuses.push([p, s]), d);
    return { outcome, statuses, uploads: d.uploads };
  }

  it("a network failure in the middle marks that file and goes on", async () => {
    const { outcome, statuses } = await batch([ok, failed("network"), ok]);
    expect(outcome.archived).toEqual([
      { path: "/a", size: 10 },
      { path: "/c", size: 30 },
    ]);
    expect(statuses.filter(([, s]) => s !== "uploading")).toEqual([
      ["/a", "done"],
      ["/b", "error"],
      ["/c", "done"],
    ]);
    expect(batchBanner(outcome)).toBe("Backed up 2 files to Drive. They’re safe in your Drive now.");
  });

  it.each([
    ["quota_exceeded", "You’re out of Drive space. Upgrade your plan to archive more."],
    ["verify_email", "Please verify your email before archiving."],
    ["unauthorized", "Your session expired. Please sign in again."],
  ] as const)("%s stops the batch at once", async (error, text) => {
    const { outcome, uploads } = await batch([failed(error)]);
    expect(uploads).toHaveLength(1);
    expect(outcome).toEqual({ archived: [], stop: text });
    expect(batchBanner(outcome)).toBe(text);
  });

  it("every file failing with server leaves no banner; one file is singular", async () => {
    const all = await batch([failed("server"), failed("server"), failed("server")]);
    expect(all.uploads).toHaveLength(3);
    expect(batchBanner(all.outcome)).toBeNull();
    expect(batchBanner({ archived: [{ path: "/a", size: 1 }], stop: null })).toBe(
      "Backed up 1 file to Drive. They’re safe in your Drive now.",
    );
  });

  it("a rejected upload counts as a server failure of that file", async () => {
    const statuses: [string, string][] = [];
    let n = 0;
    const d = deps(() => (++n === 1 ? Promise.reject("bad reply") : Promise.resolve(ok)));
    const outcome = await runArchiveBatch(files, "tok", (p, s) => statuses.push([p, s]), d);
    expect(statuses[1]).toEqual(["/a", "error"]);
    expect(outcome.archived.map((a) => a.path)).toEqual(["/b", "/c"]);
  });
});
