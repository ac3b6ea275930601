// Size and age texts shared by every view.

const sizeUnits = ["B", "KB", "MB", "GB", "TB"] as const;
const secondsPerDay = 86400;

function nowSeconds(): number {
  return Date.now() / 1000;
}

/** "0 B", "1023 B", "1.13 KB", "10.0 KB", "1024 KB", "5.00 GB"; 1024 TB and more stay in TB. */
export function formatSize(bytes: number): string {
  // `!(bytes > 0)` also sends NaN to "0 B" instead of "NaN B".
  if (!(bytes > 0)) return "0 B";
  let k = 0;
  while (k < sizeUnits.length - 1 && 1024 ** (k + 1) <= bytes) k++;
  const value = bytes / 1024 ** k;
  const decimals = k === 0 || value >= 100 ? 0 : value >= 10 ? 1 : 2;
  // toFixed rounds the exact binary value half upward, so 1152 bytes (1.125 KB) gives "1.13".
  return `${value.toFixed(decimals)} ${sizeUnits[k]}`;
}

/** Counts use the user's locale digit grouping; sizes never do. */
export function formatCount(count: number): string {
  return count.toLocaleString();
}

/** Fractional days since `time` (seconds since the epoch); null when absent or 0. */
export function ageInDays(time: number | null | undefined, now: number = nowSeconds()): number | null {
  if (time === null || time === undefined || time === 0) return null;
  return now / secondsPerDay - time / secondsPerDay;
}

function wholeDays(time: number, now: number): number {
  return Math.floor(now / secondsPerDay - time / secondsPerDay);
}

/** "today", "yesterday", "12d ago", "3mo ago", "2y ago"; "—" when absent or 0. */
export function shortAgeText(time: number | null | undefined, now: number = nowSeconds()): string {
  if (time === null || time === undefined || time === 0) return "—";
  const days = wholeDays(time, now);
  if (days <= 0) return "today";
  if (days === 1) return "yesterday";
  if (days < 30) return `${days}d ago`;
  if (days < 365) return `${Math.floor(days / 30)}mo ago`;
  return `${Math.floor(days / 365)}y ago`;
}

/** "today", "yesterday", "12 days ago", "1 month ago", "2 years ago"; years count whole 12-month spans. */
export function longAgeText(time: number, now: number = nowSeconds()): string {
  const days = wholeDays(time, now);
  if (days <= 0) return "today";
  if (days === 1) return "yesterday";
  if (days < 30) return `${days} days ago`;
  const months = Math.floor(days / 30);
  if (months < 12) return `${months} month${months === 1 ? "" : "s"} ago`;
  const years = Math.floor(months / 12);
  return `${years} year${years === 1 ? "" : "s"} ago`;
}
