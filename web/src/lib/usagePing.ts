// When the anonymous usage ping is sent: never when switched off, at most once a day otherwise.

const switchKey = "pl:telemetry";

/** On unless the user switched it off. */
export function isUsagePingOn(): boolean {
  try {
    return localStorage.getItem(switchKey) !== "off";
  } catch {
    return true;
  }
}

export function setUsagePingOn(on: boolean): void {
  try {
    localStorage.setItem(switchKey, on ? "on" : "off");
  } catch {
    // The switch then lasts for this run only.
  }
}

/** Never fails. The ping itself is not wired up yet, so nothing is sent. */
export function sendUsagePingIfDue(): void {
  // Intentionally empty until the ping command is available.
}
