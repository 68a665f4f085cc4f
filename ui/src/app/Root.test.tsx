import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { Root } from "./Root";

describe("root by window label", () => {
  it.each([
    { label: "main", frame: true, caps: true },
    { label: "mapping", frame: false, caps: true },
    { label: "native-probe", frame: false, caps: false },
  ])("$label: frame $frame, capability fetch $caps, splash goes on mount", async ({ label, frame, caps }) => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    await setupLanguage();
    await i18next.changeLanguage("en");
    document.body.insertAdjacentHTML("beforeend", '<div id="vt-splash"></div>');
    const double = createBridgeDouble(label, { platform_capabilities: () => ({ windowControls: "custom" }) });
    setBridgeForTesting(double.bridge);
    render(<Root label={label} />);
    await settle();
    expect(screen.queryByTestId("status-pill") !== null).toBe(frame);
    expect(screen.queryByTestId("nav-home") !== null).toBe(frame);
    expect(double.callsOf("platform_capabilities").length).toBe(caps ? 1 : 0);
    expect(document.getElementById("vt-splash")?.classList.contains("vt-splash-hide")).toBe(true);
    vi.advanceTimersByTime(360);
    expect(document.getElementById("vt-splash")).toBeNull();
    vi.useRealTimers();
  });
});
