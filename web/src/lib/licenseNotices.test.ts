import { describe, expect, it } from "vitest";
import { loadLicenseNotices } from "./licenseNotices";

describe("licence notices", () => {
  it("loads the notices text once", async () => {
    const first = loadLicenseNotices();
    expect(loadLicenseNotices()).toBe(first);
    const text = await first;
    expect(text.split("\n")[0]).toBe("Pellora Virorov Uvoride - Third-Party Software Notices");
    // The generated text is large: its first load may be slow on a busy machine.
  }, 60_000);
});
