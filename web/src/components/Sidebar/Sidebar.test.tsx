import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { accountLabels, driveFill, Sidebar } from "./Sidebar";

const actions = () => ({ setRoute: vi.fn(), onSignIn: vi.fn(), onSignOut: vi.fn(), onSettings: vi.fn() });

describe("Sidebar", () => {
  it("marks the current route, offers Sign in and shows no version until it is known", () => {
    const a = actions();
    render(<Sidebar route="list" version="" user={null} storageUsage={null} {...a} />);
    const routes = screen.getAllByRole("button").filter((b) => b.classList.contains("sb-route"));
    expect(routes.map((b) => b.textContent)).toEqual([
      "Overview",
      "Storage map",
      "File list",
      "Reclaim space",
      "Duplicates",
      "Archive to Drive",
    ]);
    expect(routes.filter((b) => b.classList.contains("active")).map((b) => b.textContent)).toEqual(["File list"]);
    fireEvent.click(screen.getByRole("button", { name: "Duplicates" }));
    expect(a.setRoute).toHaveBeenCalledWith("duplicates");
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(a.onSignIn).toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "⚙ Settings" }));
    expect(a.onSettings).toHaveBeenCalled();
    expect(screen.queryByText(/^v/)).toBeNull();
    expect(screen.getByRole("link", { name: "Terms" }).getAttribute("rel")).toBe("noreferrer");
    expect(screen.getByRole("button", { name: "Licenses" })).toBeTruthy();
  });

  it("shows the account with drive usage and signs out from it", () => {
    const a = actions();
    render(
      <Sidebar
        route="overview"
        version="1.1.3"
        user={{ name: "", email: "ab.cd@example.com", emailVerified: true }}
        storageUsage={{ used: 2 * 1024 ** 3, limit: 0 }}
        {...a}
      />,
    );
    expect(screen.getByText("v1.1.3")).toBeTruthy();
    expect(screen.getByText("AB")).toBeTruthy();
    expect(screen.getByText("ab.cd")).toBeTruthy();
    expect(screen.getByText("2.00 GB / 0 B")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Sign out"));
    expect(a.onSignOut).toHaveBeenCalled();
  });

  it.each([
    [{ used: 5, limit: 0 }, 0],
    [{ used: 50, limit: 100 }, 50],
    [{ used: 500, limit: 100 }, 100],
  ])("fills the drive bar for %o to %d%", (usage, want) => {
    expect(driveFill(usage)).toBe(want);
  });

  it("labels an account by its name when it has one", () => {
    expect(accountLabels({ name: "zoë q", email: "x@y", emailVerified: true })).toEqual({ initials: "ZO", display: "zoë q" });
  });
});
