import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type BridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { createLanConnectivityStore } from "./lanConnectivityStore";
import { createLanNetworkStore } from "./lanNetworkStore";
import { LanConnectivityCard } from "./LanConnectivityCard";

const wifi = {
  interfaceId: "{A1}",
  name: "Wi-Fi",
  networkNames: ["<b>Home</b>"],
  kind: "wifi",
  ipv4: "192.168.1.20",
  prefixLength: 24,
  profiles: ["private"],
  isDefaultRoute: true,
  recommended: true,
  confidence: "high",
  metric: 25,
  hasInternet: true,
};
const vpn = { ...wifi, interfaceId: "{C3}", name: "WireGuard", networkNames: [], kind: "vpn", ipv4: "10.8.0.2", recommended: false, confidence: "low" };
const kView = { generation: 5, selectedInterfaceId: "{A1}", selectionReason: "default_route", requiresConfirmation: false, candidates: [wifi, vpn] };

const rule = (name: string, match: string, fields: Record<string, unknown> = {}) => ({
  name,
  action: "block",
  protocol: "any",
  profiles: ["private"],
  applicationName: "c:\\vokta\\vokta.exe",
  source: "unknown",
  match,
  repairDisposition: "none",
  ...fields,
});

function port(p: number, verdict: string, repairMode: string, reasonCodes: string[]) {
  return {
    port: p,
    verdict,
    confidence: "confirmed",
    repairMode,
    reasonCodes,
    targetProfiles: ["private"],
    profileResults: [{ profile: "private", verdict, confidence: "confirmed" }],
  };
}

function report(tcpMode: string, udpMode: string) {
  return {
    generation: 5,
    inspectionFingerprint: "sha256:4f0a",
    selectedNetwork: { ...wifi, selectionReason: "default_route", requiresConfirmation: false },
    activeProfiles: ["private"],
    evaluatedProfiles: ["private"],
    exePath: "C:\\Vokta\\Vokta.exe",
    policy: {
      localPolicyModifyState: "ok",
      profiles: [
        {
          profile: "private",
          firewallEnabled: true,
          blockAllInbound: null,
          allowInboundRules: "allowed",
          defaultInboundAction: "block",
          localRuleMerge: "allowed",
          excludedOnSelectedInterface: false,
        },
      ],
    },
    tcp: port(8421, "missing_allow", tcpMode, ["no_allow_rule"]),
    udp: port(52340, "blocked_explicit", udpMode, ["matching_block", "matching_local_app_block"]),
    rules: [
      rule("<i>Old build</i>", "matches", { repairDisposition: "diagnose_only" }),
      rule("Printer", "does_not_match", { action: "allow" }),
      rule("Streaming", "indeterminate", { action: "allow", protocol: "tcp", applicationName: null }),
    ],
    diagnosticWarnings: [],
  };
}

let double: BridgeDouble;
let copied: string[];

async function mount(table: Record<string, CommandHandler>) {
  double = createBridgeDouble("main", { lan_network_candidates: () => kView, ...table });
  setBridgeForTesting(double.bridge);
  render(<LanConnectivityCard store={createLanConnectivityStore(createLanNetworkStore())} />);
  await settle();
}

beforeEach(async () => {
  await setupLanguage();
  await i18next.changeLanguage("en");
  copied = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: (text: string) => (copied.push(text), Promise.resolve()) },
  });
});
afterEach(() => vi.restoreAllMocks());

describe("LAN connectivity card", () => {
  it("lists the candidates, both ports, the fingerprint, the policies and the rules that apply", async () => {
    await mount({ firewall_preflight: () => report("elevated_check", "manual") });
    const candidates = screen.getAllByTestId("lan-connectivity-candidate");
    expect(candidates.map((c) => c.dataset.interface)).toEqual(["{A1}", "{C3}"]);
    expect(candidates[0].textContent).toContain("<b>Home</b>");
    expect(candidates[0].textContent).toContain("Wi-Fi · Wi-Fi · 192.168.1.20/24 · metric 25 · default_route");
    expect(screen.getByTestId("lan-connectivity-port-tcp").textContent).toContain("TCP port 8421");
    expect(within(screen.getByTestId("lan-connectivity-port-udp")).getByTestId("lan-connectivity-reasons").textContent).toBe(
      "Reasons: a rule blocks it, a local rule blocks this program",
    );
    expect(screen.getByTestId("lan-connectivity-fingerprint").textContent).toBe("sha256:4f0a");
    expect(screen.getByTestId("lan-connectivity-policies").textContent).toContain("privateyesunknownallowedblockallowedno");
    const rules = screen.getAllByTestId("lan-connectivity-rule");
    expect(rules.map((r) => [r.children[0].textContent, r.dataset.match])).toEqual([
      ["<i>Old build</i>", "matches"],
      ["Streaming", "indeterminate"],
    ]);
    expect(rules[1].children[4].textContent).toBe("any program");
    expect(document.querySelector("[data-testid=lan-connectivity] b, [data-testid=lan-connectivity] i")).toBeNull();
  });

  it("words a system without Windows Firewall as sentences, in both languages", async () => {
    const linux = (p: number) => ({ ...port(p, "unsupported_platform", "none", ["firewall_unavailable"]), confidence: "unknown", profileResults: [] });
    await mount({ firewall_preflight: () => ({ ...report("none", "none"), tcp: linux(8421), udp: linux(8422) }) });
    const tcp = screen.getByTestId("lan-connectivity-port-tcp");
    expect(tcp.textContent).toContain("Not checked on this system · certainty unknown · nothing to repair");
    expect(within(tcp).getByTestId("lan-connectivity-reasons").textContent).toBe("Reasons: Vokta reads only Windows Firewall, which this system does not have");
    expect(within(tcp).getByTestId("lan-connectivity-other-firewall").textContent).toBe(
      "If this system runs a firewall of its own (nftables, ufw or firewalld), allow TCP port 8421 in it for phones to reach Vokta.",
    );
    expect(screen.getByTestId("lan-connectivity").textContent).not.toMatch(/unsupported_platform|firewall_unavailable|repair: none/);
    await act(() => i18next.changeLanguage("zh-Hans"));
    expect(screen.getByTestId("lan-connectivity-port-udp").textContent).toContain("此系统上未检查 · 不确定 · 无需修复");
  });

  it.each([
    ["both ports repairable, one as administrator", "automatic", "elevated_check", ["tcp", "udp"], "Check and fix TCP + UDP as administrator"],
    ["one port repairable", "automatic", "manual", ["tcp"], "Fix firewall for TCP"],
    ["no port repairable", "manual", "contact_it", [], null],
  ])("offers one repair for %s", async (_name, tcpMode, udpMode, protocols, label) => {
    await mount({
      firewall_preflight: () => report(tcpMode, udpMode),
      firewall_repair_plan: (args) => ({
        basedOnInspectionFingerprint: "sha256:4f0a",
        planFingerprint: "sha256:9c",
        protocols: args.protocols,
        targetProfiles: {},
        automatic: false,
        plannedActions: [],
        blockers: [],
      }),
      firewall_repair: () => ({ error: { code: "uac_cancelled", message: "cancelled" }, ok: false, trace_id: "t" }),
    });
    const button = screen.queryByTestId("lan-connectivity-repair");
    expect(button?.textContent ?? null).toBe(label);
    if (!button) return;
    fireEvent.click(button);
    await settle();
    expect(double.callsOf("firewall_repair")).toEqual([{ interfaceId: "{A1}", protocols, expectedPlanFingerprint: "sha256:9c" }]);
    expect(screen.getByTestId("lan-connectivity-last-repair").textContent).toContain("uac_cancelled");
  });

  it("copies the network, report, last plan and last repair answer as indented JSON", async () => {
    const plan = {
      basedOnInspectionFingerprint: "sha256:4f0a",
      planFingerprint: "sha256:9c",
      protocols: ["tcp"],
      targetProfiles: { tcp: ["private"] },
      automatic: false,
      plannedActions: [],
      blockers: ["udp_not_repairable"],
    };
    const answer = { ok: true, data: { rules: ["Vokta.Lan.Tcp"] }, helper_version: "0.10.3100", platform: "windows", trace_id: "t" };
    await mount({ firewall_preflight: () => report("elevated_check", "manual"), firewall_repair_plan: () => plan, firewall_repair: () => answer });
    const copyPlan = screen.getByTestId("lan-connectivity-copy-plan") as HTMLButtonElement;
    expect(copyPlan.disabled).toBe(true);
    fireEvent.click(screen.getByTestId("lan-connectivity-repair"));
    await settle();
    for (const id of ["network", "report", "plan", "repair"]) {
      fireEvent.click(screen.getByTestId(`lan-connectivity-copy-${id}`));
    }
    await act(async () => {});
    expect(copied).toEqual([
      JSON.stringify({ ...kView }, null, 2),
      JSON.stringify(report("elevated_check", "manual"), null, 2),
      JSON.stringify(plan, null, 2),
      JSON.stringify(answer, null, 2),
    ]);
    expect(screen.getByTestId("lan-connectivity-note").textContent).toBe("Copied to the clipboard.");
  });

  it("shows no_lan_candidate without ports", async () => {
    await mount({ lan_network_candidates: () => ({ ...kView, selectedInterfaceId: null, candidates: [] }) });
    expect(screen.getByTestId("lan-connectivity-error").textContent).toBe("No usable local-network connection was found.");
    expect(screen.queryByTestId("lan-connectivity-port-tcp")).toBeNull();
    expect(double.callsOf("firewall_preflight")).toEqual([]);
  });
});
