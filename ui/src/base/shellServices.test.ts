import { describe, expect, it, vi } from "vitest";
import { installContextMenuBlock, setContextMenuBlocked } from "./contextMenu";
import { isDiagnosticsUnlocked, setDiagnosticsUnlocked, subscribeDiagnosticsUnlocked } from "./diagnosticsUnlock";
import { hideSplash } from "./splash";
import { onTrailModeChange, readTrailMode, setTrailMode } from "./trailMode";
import { bootStep } from "./bootLog";

describe("splash", () => {
  it("fades once and is removed after its fade", () => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="vt-splash"></div>';
    const splash = document.getElementById("vt-splash")!;
    hideSplash();
    expect(splash.classList.contains("vt-splash-hide")).toBe(true);
    splash.classList.remove("vt-splash-hide");
    hideSplash();
    expect(splash.classList.contains("vt-splash-hide")).toBe(false);
    vi.advanceTimersByTime(359);
    expect(document.getElementById("vt-splash")).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById("vt-splash")).toBeNull();
    vi.useRealTimers();
  });
});

describe("context menu", () => {
  it("is blocked until the flag is set, without a restart", () => {
    const stop = installContextMenuBlock();
    const open = () => document.body.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    expect(open()).toBe(false);
    setContextMenuBlocked(false);
    expect(localStorage.getItem("vt_block_context_menu_off")).toBe("1");
    expect(open()).toBe(true);
    setContextMenuBlocked(true);
    expect(open()).toBe(false);
    stop();
  });
});

describe("finger-trail mode", () => {
  it("stores the default by removing the key and announces changes here and from other windows", () => {
    const seen: string[] = [];
    const stop = onTrailModeChange((mode) => seen.push(mode));
    setTrailMode("simple");
    expect(localStorage.getItem("vt_finger_trail_mode")).toBe("simple");
    setTrailMode("fancy");
    expect(localStorage.getItem("vt_finger_trail_mode")).toBeNull();
    window.dispatchEvent(new StorageEvent("storage", { key: "vt_finger_trail_mode", newValue: "off" }));
    window.dispatchEvent(new StorageEvent("storage", { key: "vt_finger_trail_mode", newValue: null }));
    window.dispatchEvent(new StorageEvent("storage", { key: "vokta.accent", newValue: "cyan" }));
    expect(seen).toEqual(["simple", "fancy", "off", "fancy"]);
    localStorage.setItem("vt_finger_trail_mode", "wild");
    expect(readTrailMode()).toBe("fancy");
    stop();
  });
});

describe("diagnostics unlock", () => {
  it("stores the flag, removes it when locked and tells subscribers", () => {
    const calls = vi.fn();
    subscribeDiagnosticsUnlocked(calls);
    expect(isDiagnosticsUnlocked()).toBe(false);
    setDiagnosticsUnlocked(true);
    expect(localStorage.getItem("vokta.diagnosticsUnlocked")).toBe("1");
    setDiagnosticsUnlocked(false);
    expect(localStorage.getItem("vokta.diagnosticsUnlocked")).toBeNull();
    expect(calls).toHaveBeenCalledTimes(2);
    expect(isDiagnosticsUnlocked()).toBe(false);
  });
});

describe("boot step", () => {
  it("logs start and done, or error with the error text, and passes the error on", async () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    await expect(bootStep("session:ensure", async () => 7)).resolves.toBe(7);
    await expect(
      bootStep("session:bootstrap", async () => {
        throw "api_unreachable";
      }),
    ).rejects.toBe("api_unreachable");
    const lines = info.mock.calls.map((c) => [String(c[0]).replace(/^\[[^\]]*\] /, ""), c[1]]);
    expect(lines).toEqual([
      ["session:ensure:start", undefined],
      ["session:ensure:done", undefined],
      ["session:bootstrap:start", undefined],
      ["session:bootstrap:error", { err: "api_unreachable" }],
    ]);
    info.mockRestore();
  });
});
