// What the other folders use of lan/; everything else here is its own.
export { FirewallBanner, FirewallRepairSuccess } from "./FirewallBanner";
export { LanConnectivityCard } from "./LanConnectivityCard";
export { lanConnectivityStore, useLanConnectivity } from "./lanConnectivityStore";
export type { LanConnectivityState, LanConnectivityStore } from "./lanConnectivityStore";
export { networkLabel, selectedCandidate } from "./lanNetworkRules";
export { LanSessionQr } from "./LanSessionQr";
export { useLanSession } from "./useLanSession";
