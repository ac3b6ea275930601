import { afterEach, describe, expect, it, vi } from "vitest";

// The page start: error reporting first, then the theme, then the window view in #root.
const order: string[] = [];

vi.mock("./lib/errorReporting", () => ({
  startErrorReporting: (dsn: string) => order.push(`errors:${dsn}`),
}));
vi.mock("./lib/theme", () => ({
  initTheme: () => {
    order.push(`theme`);
    return () => undefined;
  },
}));
vi.mock("./components/AppShell/AppShell", () => ({
  AppShell: () => {
    order.push("render");
    return <div id="shell-drawn" />;
  },
}));

afterEach(() => {
  document.body.innerHTML = "";
  delete window.__PELLORA_EVENT__;
  delete window.__PELLORA_HANDOVER__;
});

describe("page start", () => {
  it("starts error reporting, then the theme, then draws AppShell into #root", async () => {
    document.body.innerHTML = '<div id="root"></div>';
    await import("./main");
    expect(order).toEqual(["errors:", "theme", "render"]);
    expect(document.querySelector("#root #shell-drawn")).not.toBeNull();
    expect(typeof window.__PELLORA_EVENT__).toBe("function");
    expect(typeof window.__PELLORA_HANDOVER__).toBe("function");
  });
});
