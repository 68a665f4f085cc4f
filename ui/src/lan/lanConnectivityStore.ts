// The one LAN-connectivity store: the advertised network (through the network store the picker
// shares), the firewall report made for it, and the last repair. Every screen that shows a port
// banner or the Diagnostics card reads this store, so a repair started on one is seen by all.
import { SharedStore, useStore, type ReadableStore } from "../base/store";
import { isRecord } from "../base/records";
import { invoke } from "../ipc/bridge";
import { readInspection, readPlan, repairAnswerCode, uniqueProtocols, type FirewallInspection, type FirewallRepairPlan, type Protocol } from "./firewallReport";
import type { LanSelectionView } from "./lanNetworkRules";
import { lanNetworkStore, type LanNetworkStore } from "./lanNetworkStore";
import { readError } from "../base/errors";

export interface LastRepair {
  // The ports the repair was asked for, repeats removed.
  protocols: Protocol[];
  // null when the repair passed its follow-up check.
  code: string | null;
  plan: FirewallRepairPlan | null;
  // `firewall_repair`'s answer as it came, for the Diagnostics copy button.
  answer: unknown;
}

export interface LanConnectivityState {
  network: LanSelectionView | null;
  report: FirewallInspection | null;
  // `report` as the desktop sent it, for the Diagnostics copy button.
  reportAnswer: unknown;
  // "no_lan_candidate", "environment_changed" or a failed call's code, from the last refresh.
  error: string | null;
  refreshing: boolean;
  repairing: boolean;
  // The last plan asked for, also when no repair followed it, and its answer as it came.
  lastPlan: FirewallRepairPlan | null;
  lastPlanAnswer: unknown;
  lastRepair: LastRepair | null;
}

export interface LanConnectivityStore extends ReadableStore<LanConnectivityState> {
  // The network store under this one, which the picker switches through.
  networks: LanNetworkStore;
  // A fresh network view; the report is reused while network and report still belong together,
  // unless `force` asks for a new one.
  refresh(options?: { force?: boolean }): Promise<void>;
  repair(protocols: Protocol[]): Promise<void>;
}

const kIdle: LanConnectivityState = {
  network: null,
  report: null,
  reportAnswer: null,
  error: null,
  refreshing: false,
  repairing: false,
  lastPlan: null,
  lastPlanAnswer: null,
  lastRepair: null,
};

export function createLanConnectivityStore(networks: LanNetworkStore = lanNetworkStore): LanConnectivityStore {
  const shared = new SharedStore<LanConnectivityState>({ ...kIdle, network: networks.getState().view });
  const set = (change: Partial<LanConnectivityState>) => shared.set(change);
  const state = shared.getState;
  // A later refresh supersedes an earlier one still on its way; a plain refresh asked while one
  // runs joins it.
  let round = 0;
  let running: Promise<void> | null = null;

  const reusable = (previous: LanSelectionView | null, fresh: LanSelectionView, report: FirewallInspection | null) =>
    report !== null &&
    previous !== null &&
    fresh.generation === previous.generation &&
    report.generation === fresh.generation &&
    report.selectedNetwork?.interfaceId === fresh.selectedInterfaceId;

  const load = async (force: boolean): Promise<void> => {
    const mine = ++round;
    const previous = state().network;
    set({ refreshing: true });
    const fresh = await networks.refresh();
    if (mine !== round) return;
    if (fresh === null) {
      set({ refreshing: false, error: networks.getState().failure ?? "unknown" });
      return;
    }
    if (fresh.selectedInterfaceId === null) {
      set({ refreshing: false, network: fresh, report: null, reportAnswer: null, error: "no_lan_candidate" });
      return;
    }
    if (!force && reusable(previous, fresh, state().report)) {
      set({ refreshing: false, network: fresh, error: null });
      return;
    }
    let answer: unknown;
    try {
      answer = await invoke<unknown>("firewall_preflight", { interfaceId: fresh.selectedInterfaceId });
    } catch (error) {
      if (mine === round) set({ refreshing: false, network: fresh, error: readError(error).code });
      return;
    }
    if (mine !== round) return;
    const report = readInspection(answer);
    if (report === null) {
      set({ refreshing: false, network: fresh, error: "unknown" });
      return;
    }
    set({
      refreshing: false,
      network: fresh,
      report,
      reportAnswer: answer,
      error: report.generation !== fresh.generation ? "environment_changed" : null,
    });
  };

  const refresh = (force: boolean): Promise<void> => {
    if (!force && running !== null) return running;
    const current = load(force).finally(() => {
      if (running === current) running = null;
    });
    running = current;
    return current;
  };

  const repair = async (asked: Protocol[]): Promise<void> => {
    const protocols = uniqueProtocols(asked);
    const shown = state().report;
    const interfaceId = state().network?.selectedInterfaceId ?? null;
    if (state().repairing || protocols.length === 0 || shown === null || interfaceId === null) return;
    set({ repairing: true });
    const finish = (code: string | null, plan: FirewallRepairPlan | null, answer: unknown) => {
      set({ repairing: false, lastRepair: { protocols, code, plan, answer } });
    };
    let planAnswer: unknown;
    try {
      planAnswer = await invoke<unknown>("firewall_repair_plan", { interfaceId, protocols });
    } catch (error) {
      await refresh(true);
      return finish(readError(error).code, null, null);
    }
    const plan = readPlan(planAnswer);
    set({ lastPlan: plan, lastPlanAnswer: planAnswer });
    if (plan === null) return finish("repair_failed", null, null);
    if (plan.basedOnInspectionFingerprint !== shown.inspectionFingerprint) {
      await refresh(true);
      return finish("environment_changed", plan, null);
    }
    let answer: unknown;
    let refused: string | null = null;
    try {
      answer = await invoke<unknown>("firewall_repair", {
        interfaceId,
        protocols: plan.protocols,
        expectedPlanFingerprint: plan.planFingerprint,
      });
    } catch (error) {
      // the command layer turned the call down before the repair ran
      answer = error;
      refused = readError(error).code;
    }
    await refresh(true);
    if (refused !== null) return finish(refused, plan, answer);
    if (!isRecord(answer) || answer.ok !== true) return finish(repairAnswerCode(answer), plan, answer);
    const report = state().report;
    const repaired = plan.protocols.every((p) => report !== null && report[p].verdict === "rules_allow");
    return finish(repaired ? null : "repair_incomplete", plan, answer);
  };

  return {
    networks,
    getState: shared.getState,
    subscribe: shared.subscribe,
    refresh: (options) => refresh(options?.force === true),
    repair,
  };
}

export const lanConnectivityStore = createLanConnectivityStore();

export function useLanConnectivity(store: LanConnectivityStore = lanConnectivityStore): LanConnectivityState {
  return useStore(store);
}
