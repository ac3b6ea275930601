import { render, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { webOrigin } from "../../lib/config";
import type { DrivePlans, DriveTier } from "../../lib/webApi";
import { PlansCard } from "./PlansCard";
import { priceText, summarizePlans } from "./plans";

const GB = 1024 ** 3;
const tier = (over: Partial<DriveTier>): DriveTier => ({ id: "t", name: "T", bytes: GB, price: 0, currency: "USD", current: false, ...over });
const plans = (tiers: DriveTier[], source = "free"): DrivePlans => ({ tiers, included: { bytes: 5 * GB, source } });

describe("priceText", () => {
  it.each([
    [4.99, "USD", "$4.99"],
    [10, "USD", "$10"],
    [12.5, "USD", "$12.5"],
    [3, "EUR", "₵3"],
    [0.1 + 0.2, "usd", "₵0.30000000000000004"],
  ])("%s %s is %s", (price, currency, text) => {
    expect(priceText({ price, currency })).toBe(text);
  });
});

describe("summarizePlans", () => {
  const two = [tier({ id: "free", name: "Starter", current: true }), tier({ id: "p", name: "Plus", price: 4.99 })];

  it.each([
    ["usage sets used and limit", { used: GB, limit: 4 * GB }, GB, 4 * GB, 25],
    ["no usage: 0 used of the included storage", null, 0, 5 * GB, 0],
    ["usage over the limit fills the meter, never beyond", { used: 9 * GB, limit: 4 * GB }, 9 * GB, 4 * GB, 100],
    ["a limit of 0 leaves the meter empty", { used: GB, limit: 0 }, GB, 0, 0],
  ])("%s", (_name, usage, used, limit, fill) => {
    expect(summarizePlans(plans(two), usage)).toMatchObject({ used, limit, fill });
  });

  it("a current tier of price 0 still names the badge; none is Free; credits change the word", () => {
    const s = summarizePlans(plans(two, "payg"), null);
    expect(s.priced.map((t) => t.id)).toEqual(["p"]);
    expect(s.currentName).toBe("Starter");
    expect(s.includedWord).toBe("included with your credits");
    expect(summarizePlans(plans([tier({ price: 1 })]), null)).toMatchObject({ currentName: "Free", includedWord: "included" });
  });
});

describe("PlansCard", () => {
  it("is not drawn when no tier has a price", () => {
    const { container } = render(<PlansCard usage={null} plans={plans([tier({ current: true })])} />);
    expect(container.innerHTML).toBe("");
  });

  it("shows the current plan, the priced tiers and the way to upgrade", () => {
    render(
      <PlansCard
        usage={{ used: GB, limit: 2 * GB }}
        plans={plans([tier({ id: "f", name: "Free tier", current: true }), tier({ id: "p", name: "Plus", bytes: 100 * GB, price: 4.99 })])}
        emphasize
      />,
    );
    const card = screen.getByRole("region", { name: "Your Drive plan" });
    expect(card.className).toContain("emphasized");
    expect(card.textContent).toContain("Current · Free tier");
    expect(card.textContent).toContain("1.00 GB used of 2.00 GB included");
    expect(card.querySelectorAll(".plans-tier")).toHaveLength(1);
    expect(card.querySelector(".plans-tier")?.textContent).toBe("Plus100 GB$4.99 / mo");
    const link = screen.getByRole("link", { name: `Upgrade on ${new URL(webOrigin).hostname} ↗` });
    expect(link.getAttribute("href")).toBe(`${webOrigin}/files`);
    expect(link.getAttribute("target")).toBe("_blank");
  });
});
