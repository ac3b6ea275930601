// The archive page's drive plans card: usage against the plan's limit, the priced plans, and the
// way to the vendor's web site where plans are bought.
import { webOrigin } from "../../lib/config";
import { formatSize } from "../../lib/format";
import type { DrivePlans, DriveStorageUsage } from "../../lib/webApi";
import { priceText, summarizePlans } from "./plans";
import "./PlansCard.css";

export interface PlansCardProps {
  usage: DriveStorageUsage | null;
  plans: DrivePlans;
  /** Set while the selection does not fit into the free drive space. */
  emphasize?: boolean;
}

const siteDomain = new URL(webOrigin).hostname;

export function PlansCard({ usage, plans, emphasize = false }: PlansCardProps) {
  const s = summarizePlans(plans, usage);
  if (s.priced.length === 0) return null;
  return (
    <section class={emphasize ? "plans-card emphasized" : "plans-card"} aria-label="Your Drive plan">
      <div class="plans-head">
        <h2 class="plans-title">Your Drive plan</h2>
        <span class="plans-sub">Need more room? Bigger plans below.</span>
      </div>
      <div class="plans-current">
        <span class="plans-badge">Current · {s.currentName}</span>
        <div class="plans-meter" role="presentation">
          <div class="plans-meter-fill" style={{ width: `${s.fill}%` }} />
        </div>
        <span class="plans-note">
          <b>{formatSize(s.used)}</b> used of {formatSize(s.limit)} {s.includedWord}
        </span>
      </div>
      <div class="plans-tiers">
        {s.priced.map((tier) => (
          <div key={tier.id} class={tier.current ? "plans-tier current" : "plans-tier"}>
            <div class="plans-tier-name">{tier.name}</div>
            <div class="plans-tier-size">{formatSize(tier.bytes)}</div>
            <div class="plans-tier-price">
              {priceText(tier)}
              <span> / mo</span>
            </div>
          </div>
        ))}
      </div>
      <div class="plans-foot">
        <span class="plans-foot-text">Billing and upgrades happen securely in your browser.</span>
        <a class="btn plans-upgrade" href={`${webOrigin}/files`} target="_blank" rel="noreferrer">
          Upgrade on {siteDomain} ↗
        </a>
      </div>
    </section>
  );
}
