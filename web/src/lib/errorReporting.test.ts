import { describe, expect, it, vi } from "vitest";
import { startErrorReporting } from "./errorReporting";

describe("error reporting", () => {
  it("starts with the project address, production, and no traces", () => {
    const start = vi.fn();
    const dsn = "https://0123456789abcdef0123456789abcdef@errors.pellora.example/42";
    expect(startErrorReporting(dsn, start)).toBe(true);
    expect(start).toHaveBeenCalledWith({ dsn, environment: "production", tracesSampleRate: 0 });
  });

  it("starts nothing when the build has no project address", () => {
    const start = vi.fn();
    expect(startErrorReporting("", start)).toBe(false);
    expect(start).not.toHaveBeenCalled();
  });
});
