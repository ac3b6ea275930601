import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fireEvent, render } from "@testing-library/preact";
import { setTransport, type Transport } from "../../lib/bridge";
import { AppShell } from "./AppShell";

let zooms: number[];
let previous: Transport;

beforeEach(() => {
  zooms = [];
  // Only the zoom calls matter here; the view's other start-up requests fail quietly.
  previous = setTransport(async (cmd, args) => {
    if (cmd !== "plugin:webview|set_webview_zoom") throw `Command ${cmd} not found`;
    zooms.push(args.value as number);
    return null;
  });
});

afterEach(() => {
  setTransport(previous);
});

describe("AppShell", () => {
  it("applies the stored scale when it mounts and handles the zoom keys until it goes away", () => {
    localStorage.setItem("ui-scale", "1.3");
    const { container, unmount } = render(<AppShell />);
    expect(container.firstElementChild).not.toBeNull();
    expect(zooms).toEqual([1.3]);

    fireEvent.keyDown(window, { key: "=", ctrlKey: true });
    expect(zooms).toEqual([1.3, 1.5]);

    unmount();
    fireEvent.keyDown(window, { key: "=", ctrlKey: true });
    expect(zooms).toEqual([1.3, 1.5]);
  });
});
