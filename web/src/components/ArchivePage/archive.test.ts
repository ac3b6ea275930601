import { describe, expect, it, vi } from "vitest";
import type { ScanNode } from "../../lib/types";
import type { ApiUser } from "../../lib/webApi";
import { archiveSingleFile } from "./archive";

const file = (size: number, path = "/d/big.iso"): ScanNode => ({ name: "big.iso", path, size, files: 1, category: "archive" });
const verified: ApiUser = { name: "A", email: "a@b.c", emailVerified: true };

describe("archiveSingleFile before any upload", () => {
  it.each([
    ["the grouping node is ignored", file(1, ""), verified, null, false],
    ["a folder is not archived", { ...file(1), children: [] }, verified, "Folder archiving is coming soon. Archive individual files for now.", false],
    ["no user asks to sign in", file(1), null, "Sign in to archive files to your Drive.", true],
    ["an unverified e-mail stops it", file(1), { ...verified, emailVerified: false }, "Verify your email before archiving to Drive.", false],
    ["5 GiB exactly passes the size check", file(5_368_709_120), verified, null, true],
    ["over 5 GiB is refused", file(5_368_709_121), verified, "big.iso is over the 5 GB limit. Big-file archiving is coming soon.", false],
  ] as const)("%s", async (_name, node, user, toast, signIn) => {
    const host = { user, setToast: vi.fn(), setStatus: vi.fn(), openSignIn: vi.fn() };
    await archiveSingleFile(node as ScanNode, host);
    expect(host.setToast.mock.calls).toEqual(toast === null ? [] : [[toast]]);
    expect(host.openSignIn).toHaveBeenCalledTimes(signIn ? 1 : 0);
    // Nothing is marked busy while no token is held.
    expect(host.setStatus).not.toHaveBeenCalled();
  });
});
