// Every page this build shows after a scan that fills every quick win, read for another
// system's tools, settings and places: texts, tooltips and labels alike.
import { afterEach, beforeEach, expect, it } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { setTransport, type Transport } from "../../lib/bridge";
import type { QuickWin, QuickWinKey, ScanResult } from "../../lib/types";
import { deferred, fakeShell } from "../../test/fakeShell";
import { otherSystemsNames } from "../../test/otherSystems";
import { routes } from "../Sidebar/routes";
import { AppShell } from "./AppShell";
import { scanFixture } from "./fixture";

let previous: Transport;
const scanReply = deferred<ScanResult>();

beforeEach(() => {
  const shell = fakeShell({
    "plugin:app|version": () => "1.1.3",
    "plugin:webview|set_webview_zoom": () => null,
    list_drives: () => ["/", "/data"],
    disk_usage: () => ({ total: 100 * 1024 ** 3, free: 3 * 1024 ** 3 }),
    // What the Linux back end answers: nothing withholds access here.
    file_access: () => ({ gated: false, fullDisk: true }),
    "plugin:dialog|open": () => "/data",
    scan: () => scanReply.promise,
    find_duplicates: () => [],
    reveal: () => null,
  });
  previous = setTransport(shell.transport);
});
afterEach(() => setTransport(previous));

function everyBucket(): ScanResult {
  const result = scanFixture("/data");
  const keys: QuickWinKey[] = [
    "tempCache",
    "downloads",
    "oldLarge",
    "largeMedia",
    "windowsLeftovers",
    "devCaches",
    "deviceBackups",
  ];
  result.quickWins = keys.map(
    (key, i): QuickWin => ({
      key,
      size: 1_000_000 * (i + 1),
      count: 1,
      files: [{ name: `${key}.bin`, path: `/data/${key}.bin`, size: 1_000_000 * (i + 1), modified: null }],
    }),
  );
  return result;
}

function shownTexts(): string {
  const attributes = [...document.querySelectorAll("[title], [aria-label], [placeholder]")].flatMap((e) =>
    ["title", "aria-label", "placeholder"].map((a) => e.getAttribute(a) ?? ""),
  );
  return [document.body.textContent ?? "", ...attributes].join("\n");
}

it(`names no other system's tools or places on ${__PLATFORM__}`, async () => {
  render(<AppShell />);
  fireEvent.click(await screen.findByRole("button", { name: "Scan a folder" }));
  await act(async () => {
    scanReply.resolve(everyBucket());
    await scanReply.promise;
  });
  await screen.findByRole("img", { name: "Treemap of folder contents by size" });

  const seen: string[] = [];
  for (const route of routes) {
    fireEvent.click(screen.getByRole("button", { name: route.label }));
    await act(async () => undefined);
    seen.push(shownTexts());
  }
  // The storage map's context menu on a file.
  fireEvent.click(screen.getByRole("button", { name: "Storage map" }));
  await act(async () => undefined);
  fireEvent.contextMenu(document.querySelector('[data-path="/data/backup.zip"]') as Element, { clientX: 9, clientY: 9 });
  seen.push(shownTexts());

  const all = seen.join("\n");
  expect(all).toContain("Build and package caches"); // the quick wins were on show
  expect(all).toContain("Scanned size");
  for (const name of otherSystemsNames(__PLATFORM__)) expect(all).not.toContain(name);
});
