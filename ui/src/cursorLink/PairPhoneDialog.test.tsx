import { act, fireEvent, screen, within } from "@testing-library/react";
import i18next from "i18next";
import { describe, expect, it, vi } from "vitest";
import { kDesktopCapabilities, renderShell, settle } from "../testing/renderShell";
import { kChecklistAfterMs } from "./PairPhoneDialog";

let tokens = 0;
const offer = () => {
  tokens += 1;
  return {
    host: "192.168.1.5",
    port: 8422,
    token: `t${tokens}`,
    payload: "",
    qrSvg: '<svg onload="x"><script>1</script></svg>',
    manualCode: "ABC234",
    expiresInSeconds: 900,
    reachable: true,
  };
};
const trusted = { deviceKey: "k1", name: "<b>Pixel</b>", appVersion: "2.4.0", lastConnectedAt: "2026-12-01T10:00:00Z" };

async function openPhoneApp(table: Parameters<typeof renderShell>[0] = {}) {
  tokens = 0;
  const view = await renderShell({
    cursor_link_start: offer,
    cursor_link_stop: () => null,
    cursor_link_status: () => ({ phase: "offline" }),
    cursor_link_trusted: () => null,
    cursor_link_capabilities: () => ({ desktopVersion: "0.10.3100", protocol: 1, bundledAppVersion: "2.4.0" }),
    esp32_route_status: () => ({ open: false, generation: 0, attempt: 0, firmwareTooOld: false, peerAbsent: false }),
    lan_network_candidates: () => ({ generation: 1, selectedInterfaceId: null, selectionReason: "none", requiresConfirmation: false, candidates: [] }),
    lan_app_install_info: () => Promise.reject("lan_server_unavailable"),
    server_app_install_info: () => ({ available: false, url: "", qrSvg: "", version: "", md5Short: "" }),
    ...table,
  });
  fireEvent.click(screen.getByTestId("nav-app"));
  await settle();
  return view;
}

// The pairing dialog opened from the Phone App page, in that language (the test sets English back).
async function openPairingIn(language: string) {
  const { double } = await openPhoneApp();
  await act(async () => void (await i18next.changeLanguage(language)));
  fireEvent.click(screen.getByTestId("phone-pair"));
  await settle();
  return double;
}

describe("pairing dialog", () => {
  it("stops every offer it started, on a new code and on close", async () => {
    const { double } = await openPhoneApp();
    fireEvent.click(screen.getByTestId("phone-pair"));
    await settle();
    fireEvent.click(screen.getByTestId("pair-new-code"));
    await settle();
    fireEvent.click(screen.getByTestId("pair-close"));
    await settle();
    expect(double.callsOf("cursor_link_stop")).toEqual([{ token: "t1" }, { token: "t2" }]);
  });

  it("keeps Close and the Pair phone access key out of the scrolling content", async () => {
    await openPhoneApp();
    // the key the real-window tests and keyboard users open the dialog with
    expect(screen.getByTestId("phone-pair").accessKey).toBe("k");
    fireEvent.click(screen.getByTestId("phone-pair"));
    await settle();
    // a code, its address and the install cards make the content scroll in a window 820 px high,
    // which left Close half below the dialog's edge
    const dialog = screen.getByTestId("pair-dialog");
    expect(dialog.querySelector(".vt-modal-body")?.contains(screen.getByTestId("pair-close"))).toBe(false);
    expect(dialog.contains(screen.getByTestId("pair-close"))).toBe(true);
  });

  it("says the code is being prepared until the offer answers", async () => {
    let answer: (value: unknown) => void = () => {};
    await openPhoneApp({ cursor_link_start: () => new Promise((resolve) => (answer = resolve)) });
    fireEvent.click(screen.getByTestId("phone-pair"));
    await settle();
    expect(screen.getByTestId("pair-preparing").textContent).toBe("Preparing the pairing code…");
    expect(screen.getByTestId("pair-status").textContent).toBe("Preparing the pairing code…");
    expect(screen.queryByTestId("pair-qr")).toBeNull();
    await act(async () => answer(offer()));
    await settle();
    expect(screen.queryByTestId("pair-preparing")).toBeNull();
    expect(screen.getByTestId("pair-qr")).toBeTruthy();
    expect(screen.getByTestId("pair-status").textContent).toBe("Waiting for a phone to connect…");
  });

  it("holds the common-causes box's place from the start and shows it when it is due", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      await openPhoneApp({ platform_capabilities: () => ({ ...kDesktopCapabilities, platform: "linux" }) });
      fireEvent.click(screen.getByTestId("phone-pair"));
      await settle();
      const box = screen.getByTestId("pair-checklist");
      expect(box.style.visibility).toBe("hidden");
      await act(async () => void vi.advanceTimersByTime(kChecklistAfterMs));
      expect(screen.getByTestId("pair-checklist")).toBe(box);
      expect(box.style.visibility).toBe("");
      expect(box.textContent).toContain("A firewall on this PC (nftables, ufw or firewalld) blocks UDP port 8422.");
      expect(box.textContent).not.toContain("Windows Firewall");
    } finally {
      vi.useRealTimers();
    }
  });

  it("stops an offer that answers after the dialog closed", async () => {
    let answer: (value: unknown) => void = () => {};
    const { double } = await openPhoneApp({ cursor_link_start: () => new Promise((resolve) => (answer = resolve)) });
    fireEvent.click(screen.getByTestId("phone-pair"));
    await settle();
    fireEvent.click(screen.getByTestId("pair-close"));
    await act(async () => answer(offer()));
    await settle();
    expect(double.callsOf("cursor_link_stop")).toEqual([{ token: "t1" }]);
  });

  it("shows the QR code as a picture and the phone's name as text", async () => {
    await openPhoneApp({
      cursor_link_trusted: () => trusted,
      cursor_link_status: () => ({ phase: "connected", name: "<i>Live</i>", negotiation: "compatible", route: "lan" }),
    });
    expect(screen.getByTestId("phone-connection-name").textContent).toBe("<i>Live</i>");
    fireEvent.click(screen.getByTestId("phone-manage"));
    await settle();
    expect(screen.getByTestId("pair-trusted-name").textContent).toBe("<b>Pixel</b>");
    fireEvent.click(screen.getByTestId("pair-new"));
    await settle();
    const qr = screen.getByTestId("pair-qr") as HTMLImageElement;
    expect(qr.src.startsWith("data:image/svg+xml")).toBe(true);
    expect(document.querySelector("[data-testid=pair-dialog] svg, [data-testid=pair-dialog] script")).toBeNull();
    expect(screen.getByTestId("pair-manual").textContent).toBe("192.168.1.5:8422:ABC234");
    expect(screen.getByTestId("pair-status").textContent).toBe("Connected: <i>Live</i>Wi-Fi");
  });

  it.each([
    [
      "en",
      "Too many wrong codes were tried, so this code was withdrawn. Choose New code to pair.",
      "No pairing code is active.",
      "Waiting for a phone to connect…",
    ],
    ["zh-Hans", "尝试的错误代码过多，此配对码已撤回。请点击“新配对码”重新配对。", "当前没有有效的配对码。", "正在等待手机连接…"],
  ])("in %s an offer the desktop withdrew says so and gives way to a new code", async (language, text, noCode, waiting) => {
    const double = await openPairingIn(language);
    await act(async () => double.fire("vokta://cursor-link-offer", { token: "t0", state: "withdrawn", failures: 32 }));
    expect(screen.queryByTestId("pair-withdrawn")).toBeNull();
    expect(screen.getByTestId("pair-manual")).toBeTruthy();

    await act(async () => double.fire("vokta://cursor-link-offer", { token: "t1", state: "withdrawn", failures: 32 }));
    expect(screen.getByTestId("pair-withdrawn").textContent).toBe(text);
    expect(screen.queryByTestId("pair-qr")).toBeNull();
    expect(screen.queryByTestId("pair-manual")).toBeNull();
    // no code is offered, so no phone is waited for, nor a network cause looked for
    expect(screen.getByTestId("pair-status").textContent).toBe(noCode);
    expect(screen.queryByTestId("pair-checklist")).toBeNull();

    fireEvent.click(screen.getByTestId("pair-new-code"));
    await settle();
    expect(screen.queryByTestId("pair-withdrawn")).toBeNull();
    expect(screen.getByTestId("pair-qr")).toBeTruthy();
    expect(screen.getByTestId("pair-status").textContent).toBe(waiting);
    expect(screen.getByTestId("pair-checklist")).toBeTruthy();
    expect(double.callsOf("cursor_link_stop")).toEqual([]);
    await act(async () => void (await i18next.changeLanguage("en")));
  });

  it.each([
    [
      "en",
      "This pairing could not be saved: this PC's secure credential storage (the system keyring) is not available. The phone is connected now, but it will have to pair again next time.",
    ],
    ["zh-Hans", "无法保存此次配对：这台电脑的安全凭据存储（系统密钥环）不可用。手机现在已连接，但下次需要重新配对。"],
  ])("in %s a pairing the desktop could not save says so and why, until the next link", async (language, text) => {
    const double = await openPairingIn(language);
    const error = "cursor_link_trust_protect: data protection key: the Secret Service is not running";
    const connected = { phase: "connected", name: "Pixel 8", deviceKey: "k1", negotiation: "compatible", route: "lan" };
    await act(async () => double.fire("vokta://cursor-link", connected));
    expect(screen.queryByTestId("pair-not-saved")).toBeNull();
    await act(async () => double.fire("vokta://cursor-link-trust", { state: "saveFailed", error }));
    expect(screen.getByTestId("pair-not-saved").firstElementChild?.textContent).toBe(text);
    expect(screen.getByTestId("pair-not-saved-detail").textContent).toBe(error);
    expect(screen.getByTestId("pair-status").dataset.kind).toBe("connected");

    // a later link that was saved clears it
    await act(async () => double.fire("vokta://cursor-link", connected));
    expect(screen.queryByTestId("pair-not-saved")).toBeNull();
    await act(async () => double.fire("vokta://cursor-link-trust", { state: "saveFailed", error: "disk_gone" }));
    expect(screen.getByTestId("pair-not-saved").firstElementChild?.textContent).toContain(language === "en" ? "error disk_gone" : "错误 disk_gone");
    await act(async () => void (await i18next.changeLanguage("en")));
  });

  it("names the start failure through the common texts", async () => {
    const { double } = await openPhoneApp({ cursor_link_start: () => Promise.reject("no_lan_candidate") });
    fireEvent.click(screen.getByTestId("phone-pair"));
    await settle();
    expect(screen.getByTestId("pair-error").textContent).toBe("No usable local-network connection was found.");
    // once for the page, once for the dialog
    expect(double.callsOf("lan_app_install_info")).toHaveLength(2);
    expect((screen.getByTestId("pair-install") as HTMLElement).hidden).toBe(true);
    fireEvent.click(screen.getByTestId("pair-install-toggle"));
    await settle();
    expect((screen.getByTestId("pair-install") as HTMLElement).hidden).toBe(false);
    expect(screen.getByTestId("install-offline").textContent).toBe(
      "This PC cannot offer the App on the local network right now. Check the network connection.",
    );
  });
  it.each([
    ["no USB link", false, true],
    ["a USB link to the phone open", true, false],
  ])("with %s the UDP banner stands beside the pairing code: %s", async (_name, open, udpShown) => {
    const candidate = {
      interfaceId: "{A1}",
      name: "Wi-Fi",
      networkNames: ["Home"],
      kind: "wifi",
      ipv4: "192.168.1.5",
      prefixLength: 24,
      profiles: ["private"],
      isDefaultRoute: true,
      recommended: true,
      confidence: "high",
      metric: 10,
      hasInternet: true,
    };
    const result = (port: number, verdict: string) => ({
      port,
      verdict,
      confidence: "confirmed",
      repairMode: "elevated_check",
      reasonCodes: [],
      targetProfiles: ["private"],
      profileResults: [],
    });
    await openPhoneApp({
      esp32_route_status: () => ({ open, port: "/dev/ttyUSB0", generation: 1, attempt: 0, firmwareTooOld: false, peerAbsent: false }),
      lan_network_candidates: () => ({
        generation: 9,
        selectedInterfaceId: "{A1}",
        selectionReason: "default_route",
        requiresConfirmation: false,
        candidates: [candidate],
      }),
      firewall_preflight: () => ({
        generation: 9,
        inspectionFingerprint: "sha256:1",
        selectedNetwork: candidate,
        activeProfiles: [],
        evaluatedProfiles: [],
        exePath: "",
        policy: { localPolicyModifyState: "ok", profiles: [] },
        tcp: result(8421, "blocked_explicit"),
        udp: result(8422, "missing_allow"),
        rules: [],
        diagnosticWarnings: [],
      }),
    });
    // the phone-app page's install card
    expect(screen.getByTestId("firewall-banner-tcp").dataset.verdict).toBe("blocked_explicit");
    fireEvent.click(screen.getByTestId("phone-pair"));
    await settle();
    const dialog = screen.getByTestId("pair-dialog");
    expect(within(dialog).queryByTestId("firewall-banner-udp") !== null).toBe(udpShown);
    expect(within(screen.getByTestId("pair-install")).getByTestId("firewall-banner-tcp").dataset.verdict).toBe("blocked_explicit");
  });
});
