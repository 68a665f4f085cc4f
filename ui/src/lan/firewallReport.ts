// The firewall report, plan and repair answer as the desktop sends them (`firewall_preflight`,
// `firewall_repair_plan`, `firewall_repair`), and what a port's banner shows for them. Rule and
// network names come from the PC: they are shown as text only.
import { isRecord } from "../base/records";
import type { LanCandidate } from "./lanNetworkRules";

export type Protocol = "tcp" | "udp";
export const kProtocols: Protocol[] = ["tcp", "udp"];

export interface FirewallProfileResult {
  profile: string;
  verdict: string;
  confidence: string;
}

export interface FirewallPortResult {
  port: number;
  verdict: string;
  confidence: string;
  repairMode: string;
  reasonCodes: string[];
  targetProfiles: string[];
  profileResults: FirewallProfileResult[];
}

export interface FirewallProfilePolicyView {
  profile: string;
  firewallEnabled: boolean | null;
  blockAllInbound: boolean | null;
  allowInboundRules: string;
  defaultInboundAction: string;
  localRuleMerge: string;
  excludedOnSelectedInterface: boolean;
}

export interface FirewallRuleView {
  name: string;
  action: string;
  protocol: string;
  profiles: string[];
  applicationName: string | null;
  source: string;
  match: string;
  repairDisposition: string;
}

// The selected candidate's fields with how it was selected.
export interface SelectedNetworkView extends Pick<LanCandidate, "interfaceId" | "name" | "networkNames" | "kind" | "ipv4" | "prefixLength" | "profiles"> {
  selectionReason: string;
  requiresConfirmation: boolean;
}

export interface FirewallInspection {
  generation: number;
  inspectionFingerprint: string;
  selectedNetwork: SelectedNetworkView | null;
  activeProfiles: string[];
  evaluatedProfiles: string[];
  exePath: string;
  policy: { localPolicyModifyState: string; profiles: FirewallProfilePolicyView[] };
  tcp: FirewallPortResult;
  udp: FirewallPortResult;
  rules: FirewallRuleView[];
  diagnosticWarnings: string[];
}

export interface FirewallRepairPlan {
  basedOnInspectionFingerprint: string;
  planFingerprint: string;
  protocols: Protocol[];
  targetProfiles: Record<string, string[]>;
  automatic: boolean;
  plannedActions: Array<Record<string, unknown>>;
  blockers: string[];
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
const text = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const records = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);
const tristate = (value: unknown): boolean | null => (typeof value === "boolean" ? value : null);

function readPort(value: unknown): FirewallPortResult | null {
  if (!isRecord(value) || typeof value.verdict !== "string") return null;
  return {
    port: typeof value.port === "number" ? value.port : 0,
    verdict: value.verdict,
    confidence: text(value.confidence, "unknown"),
    repairMode: text(value.repairMode, "none"),
    reasonCodes: texts(value.reasonCodes),
    targetProfiles: texts(value.targetProfiles),
    profileResults: records(value.profileResults).map((r) => ({
      profile: text(r.profile),
      verdict: text(r.verdict),
      confidence: text(r.confidence),
    })),
  };
}

function readNetwork(value: unknown): SelectedNetworkView | null {
  if (!isRecord(value) || typeof value.interfaceId !== "string") return null;
  return {
    interfaceId: value.interfaceId,
    name: text(value.name),
    networkNames: texts(value.networkNames),
    kind: text(value.kind, "unknown"),
    ipv4: text(value.ipv4),
    prefixLength: typeof value.prefixLength === "number" ? value.prefixLength : 0,
    profiles: texts(value.profiles),
    selectionReason: text(value.selectionReason, "none"),
    requiresConfirmation: value.requiresConfirmation === true,
  };
}

// The answer of `firewall_preflight`, or null when it is not that shape.
export function readInspection(value: unknown): FirewallInspection | null {
  if (!isRecord(value) || typeof value.generation !== "number" || typeof value.inspectionFingerprint !== "string") return null;
  const tcp = readPort(value.tcp);
  const udp = readPort(value.udp);
  if (!tcp || !udp) return null;
  const policy = isRecord(value.policy) ? value.policy : {};
  return {
    generation: value.generation,
    inspectionFingerprint: value.inspectionFingerprint,
    selectedNetwork: readNetwork(value.selectedNetwork),
    activeProfiles: texts(value.activeProfiles),
    evaluatedProfiles: texts(value.evaluatedProfiles),
    exePath: text(value.exePath),
    policy: {
      localPolicyModifyState: text(policy.localPolicyModifyState, "unknown"),
      profiles: records(policy.profiles).map((p) => ({
        profile: text(p.profile),
        firewallEnabled: tristate(p.firewallEnabled),
        blockAllInbound: tristate(p.blockAllInbound),
        allowInboundRules: text(p.allowInboundRules, "unknown"),
        defaultInboundAction: text(p.defaultInboundAction, "unknown"),
        localRuleMerge: text(p.localRuleMerge, "unknown"),
        excludedOnSelectedInterface: p.excludedOnSelectedInterface === true,
      })),
    },
    tcp,
    udp,
    rules: records(value.rules).map((r) => ({
      name: text(r.name),
      action: text(r.action),
      protocol: text(r.protocol),
      profiles: texts(r.profiles),
      applicationName: typeof r.applicationName === "string" ? r.applicationName : null,
      source: text(r.source, "unknown"),
      match: text(r.match, "does_not_match"),
      repairDisposition: text(r.repairDisposition, "none"),
    })),
    diagnosticWarnings: texts(value.diagnosticWarnings),
  };
}

// The answer of `firewall_repair_plan`, or null when it is not that shape.
export function readPlan(value: unknown): FirewallRepairPlan | null {
  if (!isRecord(value) || typeof value.basedOnInspectionFingerprint !== "string" || typeof value.planFingerprint !== "string") {
    return null;
  }
  const targets: Record<string, string[]> = {};
  if (isRecord(value.targetProfiles)) {
    for (const [protocol, profiles] of Object.entries(value.targetProfiles)) targets[protocol] = texts(profiles);
  }
  return {
    basedOnInspectionFingerprint: value.basedOnInspectionFingerprint,
    planFingerprint: value.planFingerprint,
    protocols: uniqueProtocols(texts(value.protocols).filter((p): p is Protocol => (kProtocols as string[]).includes(p))),
    targetProfiles: targets,
    automatic: value.automatic === true,
    plannedActions: records(value.plannedActions),
    blockers: texts(value.blockers),
  };
}

export function uniqueProtocols(protocols: Protocol[]): Protocol[] {
  return [...new Set(protocols)];
}

// The `code` inside a failed repair answer's `error`, or "repair_failed" when it has none.
export function repairAnswerCode(answer: unknown): string {
  const error = isRecord(answer) ? answer.error : undefined;
  const code = isRecord(error) ? error.code : undefined;
  return typeof code === "string" && code !== "" ? code : "repair_failed";
}

export const isRepairable = (mode: string) => mode === "automatic" || mode === "elevated_check";

export type BannerTone = "err" | "warn";

export interface PortBanner {
  tone: BannerTone;
  // Under "firewall." in the "app" table.
  message: string;
  manual: string | null;
  repair: "repair.action" | "repair.admin" | null;
  retry: boolean;
}

// What a port's banner shows, or null when the port needs none.
export function portBanner(result: Pick<FirewallPortResult, "verdict" | "repairMode">): PortBanner | null {
  const { verdict, repairMode } = result;
  if (verdict === "rules_allow" || verdict === "unsupported_platform") return null;
  const repair = verdict === "blocked_explicit" || !isRepairable(repairMode) ? null : repairMode === "automatic" ? "repair.action" : "repair.admin";
  const retry = verdict === "inspection_failed" || verdict === "ambiguous";
  switch (verdict) {
    case "blocked_explicit":
      return { tone: "err", message: "blocked.message", manual: "blocked.manual", repair, retry };
    case "missing_allow":
      return { tone: "warn", message: "missingAllow.message", manual: null, repair, retry };
    case "policy_blocked":
      return { tone: "err", message: "policy.message", manual: null, repair, retry };
    case "inspection_failed":
      return { tone: "warn", message: "inspectionFailed.message", manual: null, repair, retry };
    default:
      return { tone: "warn", message: "ambiguous.message", manual: null, repair, retry };
  }
}

// The error line of a port that was part of the last repair, by the code that repair recorded.
export function repairErrorKey(code: string): string {
  switch (code) {
    case "uac_cancelled":
      return "repair.cancelled";
    case "repair_incomplete":
      return "repair.incomplete";
    case "environment_changed":
      return "repair.environmentChanged";
    case "helper_incompatible":
    case "helper_not_found":
      return "repair.helperUnavailable";
    case "helper_elevation_failed":
    case "not_elevated":
      return "repair.elevationFailed";
    case "policy_blocked":
    case "source_not_local":
      return "repair.managed";
    default:
      return "repair.failed";
  }
}
