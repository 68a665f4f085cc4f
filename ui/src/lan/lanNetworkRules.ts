// The LAN selection as the desktop reports it (`lan_network_candidates`, `lan_network_select`),
// and how the network picker words a candidate. Names come from the PC's adapters and networks:
// they are shown as text only.

export type LanKind = "wifi" | "ethernet" | "vpn" | "virtual" | "tunnel" | "unknown";
export type NetworkProfile = "domain" | "private" | "public";

export interface LanCandidate {
  interfaceId: string;
  name: string;
  networkNames: string[];
  kind: string;
  ipv4: string;
  prefixLength: number;
  profiles: string[];
  isDefaultRoute: boolean;
  recommended: boolean;
  confidence: string;
  metric: number;
  hasInternet: boolean;
  secondaryIpv4?: string[];
}

export interface LanSelectionView {
  generation: number;
  selectedInterfaceId: string | null;
  selectionReason: string;
  requiresConfirmation: boolean;
  candidates: LanCandidate[];
}

const kKinds: LanKind[] = ["wifi", "ethernet", "vpn", "virtual", "tunnel", "unknown"];
const kProfiles: NetworkProfile[] = ["domain", "private", "public"];

// A kind the web app does not know is shown as "Other".
export function kindKey(kind: string): LanKind {
  return (kKinds as string[]).includes(kind) ? (kind as LanKind) : "unknown";
}

// The profiles the web app can name, in the desktop's order.
export function knownProfiles(profiles: string[]): NetworkProfile[] {
  return profiles.filter((p): p is NetworkProfile => (kProfiles as string[]).includes(p));
}

// The network names joined by " / ", or the adapter's name when it has none.
export function networkLabel(candidate: Pick<LanCandidate, "networkNames" | "name">): string {
  return candidate.networkNames.length > 0 ? candidate.networkNames.join(" / ") : candidate.name;
}

export function selectedCandidate(view: LanSelectionView | null): LanCandidate | null {
  if (!view || view.selectedInterfaceId === null) return null;
  return view.candidates.find((c) => c.interfaceId === view.selectedInterfaceId) ?? null;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The answer of both commands, or null when it is not that shape.
export function readSelectionView(value: unknown): LanSelectionView | null {
  if (!isRecord(value) || typeof value.generation !== "number" || !Array.isArray(value.candidates)) return null;
  const selected = value.selectedInterfaceId;
  if (selected !== null && typeof selected !== "string") return null;
  const candidates = value.candidates.filter(
    (c): c is LanCandidate =>
      isRecord(c) &&
      typeof c.interfaceId === "string" &&
      typeof c.name === "string" &&
      typeof c.ipv4 === "string" &&
      Array.isArray(c.networkNames) &&
      c.networkNames.every((n) => typeof n === "string") &&
      Array.isArray(c.profiles) &&
      c.profiles.every((p) => typeof p === "string"),
  );
  return {
    generation: value.generation,
    selectedInterfaceId: selected,
    selectionReason: typeof value.selectionReason === "string" ? value.selectionReason : "none",
    requiresConfirmation: value.requiresConfirmation === true,
    candidates,
  };
}
