import { beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type BridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import type { FirewallPortResult } from "./firewallReport";
import { createLanConnectivityStore, type LanConnectivityStore } from "./lanConnectivityStore";
import type { LanSelectionView } from "./lanNetworkRules";
import { createLanNetworkStore } from "./lanNetworkStore";

const wifi = {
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
};
const ethernet = { ...wifi, interfaceId: "{B2}", name: "Ethernet", networkNames: [], kind: "ethernet", ipv4: "10.0.0.5" };

function view(generation: number, selected: string | null = "{A1}"): LanSelectionView {
  return { generation, selectedInterfaceId: selected, selectionReason: "default_route", requiresConfirmation: false, candidates: [wifi, ethernet] };
}

function port(verdict: string, repairMode = "elevated_check", p = 8421): FirewallPortResult {
  return { port: p, verdict, confidence: "confirmed", repairMode, reasonCodes: [], targetProfiles: ["private"], profileResults: [] };
}

function report(generation: number, fields: { interfaceId?: string; fingerprint?: string; tcp?: string; udp?: string } = {}) {
  return {
    generation,
    inspectionFingerprint: fields.fingerprint ?? `sha256:${generation}`,
    selectedNetwork: { ...wifi, interfaceId: fields.interfaceId ?? "{A1}", selectionReason: "default_route", requiresConfirmation: false },
    activeProfiles: ["private"],
    evaluatedProfiles: ["private"],
    exePath: "C:\\Vokta\\Vokta.exe",
    policy: { localPolicyModifyState: "ok", profiles: [] },
    tcp: port(fields.tcp ?? "missing_allow"),
    udp: port(fields.udp ?? "missing_allow", "elevated_check", 52340),
    rules: [],
    diagnosticWarnings: [],
  };
}

const plan = (basedOn: string, protocols: string[]) => ({
  basedOnInspectionFingerprint: basedOn,
  planFingerprint: "sha256:plan",
  protocols,
  targetProfiles: {},
  automatic: false,
  plannedActions: [],
  blockers: [],
});

let double: BridgeDouble;
let store: LanConnectivityStore;

function mount(table: Record<string, CommandHandler>) {
  double = createBridgeDouble("main", table);
  setBridgeForTesting(double.bridge);
  store = createLanConnectivityStore(createLanNetworkStore());
}

beforeEach(() => setBridgeForTesting(undefined));

describe("LAN connectivity refresh", () => {
  it("reuses the report while network and report keep their generation and interface", async () => {
    let current = view(3);
    let answer = report(3);
    mount({ lan_network_candidates: () => current, firewall_preflight: () => answer });
    await store.refresh();
    await store.refresh();
    expect(double.callsOf("firewall_preflight")).toEqual([{ interfaceId: "{A1}" }]);
    expect(store.getState().error).toBeNull();

    // a forced refresh asks again even though nothing changed
    await store.refresh({ force: true });
    expect(double.callsOf("firewall_preflight")).toHaveLength(2);

    current = view(4);
    answer = report(4);
    await store.refresh();
    expect(double.callsOf("firewall_preflight")).toHaveLength(3);

    // same generation, but the report was made for another interface
    answer = report(4, { interfaceId: "{B2}" });
    await store.refresh({ force: true });
    answer = report(4);
    await store.refresh();
    expect(double.callsOf("firewall_preflight")).toHaveLength(5);
    await store.refresh();
    expect(double.callsOf("firewall_preflight")).toHaveLength(5);
  });

  it("asks for the selected interface of another view", async () => {
    let current = view(3);
    mount({ lan_network_candidates: () => current, firewall_preflight: (args) => report(current.generation, { interfaceId: String(args.interfaceId) }) });
    await store.refresh();
    current = view(4, "{B2}");
    await store.refresh();
    expect(double.callsOf("firewall_preflight")).toEqual([{ interfaceId: "{A1}" }, { interfaceId: "{B2}" }]);
    expect(store.getState().report?.selectedNetwork?.interfaceId).toBe("{B2}");
  });

  it("records no_lan_candidate without asking the firewall", async () => {
    mount({ lan_network_candidates: () => view(2, null), firewall_preflight: () => report(2) });
    await store.refresh();
    expect(store.getState()).toMatchObject({ error: "no_lan_candidate", report: null });
    expect(double.callsOf("firewall_preflight")).toEqual([]);
  });

  it("records environment_changed when the report is of another generation, and clears it after", async () => {
    let answer = report(2);
    mount({ lan_network_candidates: () => view(3), firewall_preflight: () => answer });
    await store.refresh();
    expect(store.getState().error).toBe("environment_changed");
    expect(store.getState().report?.generation).toBe(2);
    // a report of another generation is never reused
    answer = report(3);
    await store.refresh();
    expect(double.callsOf("firewall_preflight")).toHaveLength(2);
    expect(store.getState().error).toBeNull();
  });

  it("keeps only the newest of two refreshes on their way", async () => {
    const answers: Array<(value: unknown) => void> = [];
    mount({
      lan_network_candidates: () => view(3),
      firewall_preflight: () => new Promise((resolve) => answers.push(resolve)),
    });
    const first = store.refresh({ force: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    const second = store.refresh({ force: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    answers[1](report(3, { fingerprint: "sha256:new" }));
    await second;
    answers[0](report(3, { fingerprint: "sha256:old" }));
    await first;
    expect(store.getState().report?.inspectionFingerprint).toBe("sha256:new");
    expect(store.getState().refreshing).toBe(false);
  });
});

describe("LAN connectivity repair", () => {
  // The firewall as the double holds it: verdicts per port, changed by a repair that answers `repairAnswer`.
  function machine(options: { repairAnswer?: unknown; after?: { tcp?: string; udp?: string }; basedOn?: string; planError?: string } = {}) {
    const generation = 3;
    let inspection = report(3);
    mount({
      lan_network_candidates: () => view(generation),
      firewall_preflight: () => inspection,
      firewall_repair_plan: (args) =>
        options.planError
          ? Promise.reject(options.planError)
          : plan(options.basedOn ?? inspection.inspectionFingerprint, [...new Set(args.protocols as string[])].sort()),
      firewall_repair: () => {
        inspection = report(generation, { fingerprint: "sha256:after", ...options.after });
        return options.repairAnswer ?? { ok: true, data: {}, trace_id: "t" };
      },
    });
  }

  it("plans once for the protocol set without repeats and repairs with the plan's fingerprint", async () => {
    machine({ after: { tcp: "rules_allow", udp: "rules_allow" } });
    await store.refresh();
    await store.repair(["udp", "tcp", "udp"]);
    expect(double.callsOf("firewall_repair_plan")).toEqual([{ interfaceId: "{A1}", protocols: ["udp", "tcp"] }]);
    expect(double.callsOf("firewall_repair")).toEqual([{ interfaceId: "{A1}", protocols: ["tcp", "udp"], expectedPlanFingerprint: "sha256:plan" }]);
    // the repair is followed by a forced refresh although the generation did not change
    expect(double.callsOf("firewall_preflight")).toHaveLength(2);
    expect(store.getState().report?.inspectionFingerprint).toBe("sha256:after");
    expect(store.getState().lastRepair).toMatchObject({ protocols: ["udp", "tcp"], code: null });
    expect(store.getState().repairing).toBe(false);
  });

  it("refreshes instead of repairing when the plan was made from another inspection", async () => {
    machine({ basedOn: "sha256:someone-else" });
    await store.refresh();
    await store.repair(["tcp"]);
    expect(double.callsOf("firewall_repair")).toEqual([]);
    expect(double.callsOf("firewall_preflight")).toHaveLength(2);
    expect(store.getState().lastRepair).toMatchObject({ protocols: ["tcp"], code: "environment_changed" });
    expect(store.getState().lastPlan?.basedOnInspectionFingerprint).toBe("sha256:someone-else");
  });

  it.each([
    ["ok, but a repaired port is still not let in", { after: { tcp: "rules_allow", udp: "blocked_explicit" } }, "repair_incomplete"],
    ["ok, and a port outside the repair is still closed", { after: { tcp: "rules_allow", udp: "missing_allow" }, only: ["tcp"] }, null],
    ["ok false without a code", { repairAnswer: { ok: false, trace_id: "t" } }, "repair_failed"],
    ["ok false with an empty code", { repairAnswer: { ok: false, error: { code: "", message: "" } } }, "repair_failed"],
    ["the helper's code", { repairAnswer: { ok: false, error: { code: "source_not_local", message: "m", details: {} } } }, "source_not_local"],
    ["the desktop's code", { repairAnswer: { error: { code: "uac_cancelled", message: "cancelled" }, ok: false, trace_id: "t" } }, "uac_cancelled"],
  ] as const)("records %s", async (_name, options, code) => {
    machine(options);
    await store.refresh();
    const protocols = "only" in options ? [...options.only] : (["tcp", "udp"] as const);
    await store.repair([...protocols]);
    expect(store.getState().lastRepair?.code).toBe(code);
    const sent = "repairAnswer" in options ? options.repairAnswer : { ok: true, data: {}, trace_id: "t" };
    expect(store.getState().lastRepair?.answer).toEqual(sent);
  });

  it("records the plan's refusal and refreshes", async () => {
    machine({ planError: "environment_changed" });
    await store.refresh();
    await store.repair(["tcp"]);
    expect(store.getState().lastRepair).toMatchObject({ code: "environment_changed", answer: null });
    expect(double.callsOf("firewall_repair")).toEqual([]);
    expect(double.callsOf("firewall_preflight")).toHaveLength(2);
  });

  it("does nothing without a report to repair from", async () => {
    mount({ lan_network_candidates: () => view(2, null) });
    await store.refresh();
    await store.repair(["tcp"]);
    expect(double.callsOf("firewall_repair_plan")).toEqual([]);
    expect(store.getState().lastRepair).toBeNull();
  });
});
