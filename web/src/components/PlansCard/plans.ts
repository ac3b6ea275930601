// What the drive plans card shows, worked out from the web API's plans and usage.
import type { DrivePlans, DriveStorageUsage, DriveTier } from "../../lib/webApi";

/** "$4.99" for US dollars; any other currency shows "₵" before the price. */
export function priceText(tier: Pick<DriveTier, "price" | "currency">): string {
  return `${tier.currency === "USD" ? "$" : "₵"}${String(tier.price)}`;
}

export interface PlansSummary {
  /** The tiers with a price, in the server's order; none means no card. */
  priced: DriveTier[];
  used: number;
  /** The usage's limit, else the storage included in the account. */
  limit: number;
  /** Share of the limit in use, 0..100. */
  fill: number;
  currentName: string;
  includedWord: string;
}

export function summarizePlans(plans: DrivePlans, usage: DriveStorageUsage | null): PlansSummary {
  const used = usage?.used ?? 0;
  const limit = typeof usage?.limit === "number" ? usage.limit : plans.included.bytes;
  return {
    priced: plans.tiers.filter((t) => t.price > 0),
    used,
    limit,
    fill: limit > 0 ? Math.min(100, (used / limit) * 100) : 0,
    currentName: plans.tiers.find((t) => t.current)?.name ?? "Free",
    includedWord: plans.included.source === "payg" ? "included with your credits" : "included",
  };
}
