import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type BridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { FirewallBanner, FirewallRepairSuccess } from "./FirewallBanner";
import { createLanConnectivityStore, type LanConnectivityStore } from "./lanConnectivityStore";
import { createLanNetworkStore } from "./lanNetworkStore";

const kView = {
  generation: 7,
  selectedInterfaceId: "{A1}",
  selectionReason: "default_route",
  requiresConfirmation: false,
  candidates: [
    {
      interfaceId: "{A1}",
      name: "Wi-Fi",
      networkNames: ["Home"],
      kind: "wifi",
      ipv4: "192.168.1.20",
      prefixLength: 24,
      profiles: ["private"],
      isDefaultRoute: true,
      recommended: true,
      confidence: "high",
      metric: 25,
      hasInternet: true,
    },
  ],
};

function report(tcp: { verdict: string; repairMode: string }, fingerprint = "sha256:before") {
  const result = (r: { verdict: string; repairMode: string }) => ({
    port: 8421,
    confidence: "confirmed",
    reasonCodes: [],
    targetProfiles: ["private"],
    profileResults: [],
    ...r,
  });
  return {
    generation: 7,
    inspectionFingerprint: fingerprint,
    selectedNetwork: { interfaceId: "{A1}" },
    activeProfiles: [],
    evaluatedProfiles: [],
    exePath: "",
    policy: { localPolicyModifyState: "ok", profiles: [] },
    tcp: result(tcp),
    udp: result({ verdict: "rules_allow", repairMode: "none" }),
    rules: [],
    diagnosticWarnings: [],
  };
}

let double: BridgeDouble;
let store: LanConnectivityStore;

async function mount(table: Record<string, CommandHandler>) {
  double = createBridgeDouble("main", { lan_network_candidates: () => kView, ...table });
  setBridgeForTesting(double.bridge);
  store = createLanConnectivityStore(createLanNetworkStore());
  await act(() => store.refresh());
  render(
    <>
      <FirewallBanner protocol="tcp" store={store} />
      <FirewallRepairSuccess store={store} />
    </>,
  );
  await settle();
}

const text = (id: string) => screen.queryByTestId(id)?.textContent ?? null;

beforeEach(async () => {
  await setupLanguage();
  await i18next.changeLanguage("en");
});

describe("firewall port banner", () => {
  it.each([
    ["rules_allow", "none", null, null, false],
    ["unsupported_platform", "automatic", null, null, false],
    [
      "missing_allow",
      "elevated_check",
      "No Vokta allow rule covers this network, so the phone may be unable to connect.",
      "Check and fix as administrator",
      false,
    ],
    ["missing_allow", "automatic", "No Vokta allow rule covers this network, so the phone may be unable to connect.", "Fix firewall", false],
    ["missing_allow", "manual", "No Vokta allow rule covers this network, so the phone may be unable to connect.", null, false],
    ["blocked_explicit", "elevated_check", "Windows Firewall is explicitly blocking Vokta from receiving connections on this network.", null, false],
    ["policy_blocked", "contact_it", "Inbound policy on this device is managed by Windows or your organization. Contact IT if needed.", null, false],
    ["inspection_failed", "none", "The Windows Firewall check could not be completed. You can still scan the code.", null, true],
    ["ambiguous", "manual", "Windows Firewall rules could not be confirmed. You can still scan the code and use troubleshooting if it fails.", null, true],
    [
      "a_verdict_from_later",
      "elevated_check",
      "Windows Firewall rules could not be confirmed. You can still scan the code and use troubleshooting if it fails.",
      "Check and fix as administrator",
      false,
    ],
  ])("%s with %s: message %j, repair %j, retry %s", async (verdict, repairMode, message, repair, retry) => {
    await mount({ firewall_preflight: () => report({ verdict, repairMode }) });
    expect(text("firewall-banner-message")).toBe(message);
    expect(text("firewall-banner-repair")).toBe(repair);
    expect(screen.queryByTestId("firewall-banner-retry") !== null).toBe(retry);
    expect(screen.queryByTestId("firewall-banner-manual") !== null).toBe(verdict === "blocked_explicit");
    const tone = screen.queryByTestId("firewall-banner-tcp")?.dataset.tone ?? null;
    expect(tone).toBe(message === null ? null : ["blocked_explicit", "policy_blocked"].includes(verdict) ? "err" : "warn");
  });

  it.each([
    ["uac_cancelled", "Administrator permission was not granted; firewall rules were not changed."],
    ["repair_incomplete", "The administrator tool ran, but an inbound rule still blocks Vokta.exe."],
    ["environment_changed", "The network or firewall rules changed during the check, so no repair was applied."],
    ["helper_incompatible", "The administrator repair component in this installation is unavailable."],
    ["helper_not_found", "The administrator repair component in this installation is unavailable."],
    ["helper_elevation_failed", "Windows could not start the repair component with administrator privileges."],
    ["not_elevated", "Windows could not start the repair component with administrator privileges."],
    ["policy_blocked", "This is not a local rule that Vokta can safely modify"],
    ["source_not_local", "This is not a local rule that Vokta can safely modify"],
    ["helper_timeout", "Firewall repair did not complete and the rules did not pass the follow-up check."],
    ["repair_failed", "Firewall repair did not complete and the rules did not pass the follow-up check."],
  ])("after a repair that recorded %s, the port says %j", async (code, line) => {
    const answer = code === "repair_incomplete" ? { ok: true } : { ok: false, error: { code, message: "" } };
    // repair_failed is what an answer without a code records
    const sent = code === "repair_failed" ? { ok: false } : answer;
    await mount({
      firewall_preflight: () => report({ verdict: "missing_allow", repairMode: "elevated_check" }),
      firewall_repair_plan: () => ({
        basedOnInspectionFingerprint: "sha256:before",
        planFingerprint: "sha256:p",
        protocols: ["tcp"],
        targetProfiles: { tcp: ["private"] },
        automatic: false,
        plannedActions: [],
        blockers: [],
      }),
      firewall_repair: () => sent,
    });
    fireEvent.click(screen.getByTestId("firewall-banner-repair"));
    await settle();
    expect(screen.getByTestId("firewall-banner-error").dataset.code).toBe(code);
    expect(text("firewall-banner-error")).toContain(line);
    expect(screen.queryByTestId("firewall-success")).toBeNull();
  });

  it("shows Updating while the repair runs, then the success once the port is let in", async () => {
    let finish: (value: unknown) => void = () => {};
    let inspection = report({ verdict: "missing_allow", repairMode: "automatic" });
    await mount({
      firewall_preflight: () => inspection,
      firewall_repair_plan: () => ({
        basedOnInspectionFingerprint: "sha256:before",
        planFingerprint: "sha256:p",
        protocols: ["tcp"],
        targetProfiles: { tcp: ["private"] },
        automatic: true,
        plannedActions: [],
        blockers: [],
      }),
      firewall_repair: () => new Promise((resolve) => (finish = resolve)),
    });
    fireEvent.click(screen.getByTestId("firewall-banner-repair"));
    await settle();
    const button = screen.getByTestId("firewall-banner-repair") as HTMLButtonElement;
    expect([button.textContent, button.disabled]).toEqual(["Updating…", true]);
    inspection = report({ verdict: "rules_allow", repairMode: "none" }, "sha256:after");
    await act(async () => finish({ ok: true, data: {} }));
    await settle();
    expect(screen.queryByTestId("firewall-banner-tcp")).toBeNull();
    expect(text("firewall-success")).toBe("Windows Firewall rules were updated. Waiting for the phone to connect.");
  });

  it("checks again on retry", async () => {
    await mount({ firewall_preflight: () => report({ verdict: "inspection_failed", repairMode: "none" }) });
    fireEvent.click(screen.getByTestId("firewall-banner-retry"));
    await settle();
    expect(double.callsOf("firewall_preflight")).toHaveLength(2);
  });

  it("speaks Simplified Chinese", async () => {
    await i18next.changeLanguage("zh-Hans");
    await mount({ firewall_preflight: () => report({ verdict: "missing_allow", repairMode: "elevated_check" }) });
    expect(text("firewall-banner-message")).toBe("没有 Vokta 的允许规则覆盖此网络，手机可能无法连接。");
    expect(text("firewall-banner-repair")).toBe("以管理员身份检查并修复");
  });
});
