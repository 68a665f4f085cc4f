// The advertised network and its firewall verdicts as the phone-link screens show them, read from
// the LAN-connectivity store: refreshed when a screen opens, checked again when the window gains
// focus and, while a screen asks for it, refreshed on an interval.
import { useEffect } from "react";
import { networkLabel, selectedCandidate } from "../lan";
import { lanConnectivityStore, useLanConnectivity, type LanConnectivityState, type LanConnectivityStore } from "../lan";

export interface LanPort {
  port: number;
  verdict: string;
}

export interface LanSummary {
  generation: number | null;
  interfaceId: string | null;
  network: string;
  ipv4: string;
  udp: LanPort | null;
  tcp: LanPort | null;
}

export function lanSummary(state: Pick<LanConnectivityState, "network" | "report">): LanSummary {
  const selected = selectedCandidate(state.network);
  const report = selected !== null ? state.report : null;
  const port = (p: "tcp" | "udp"): LanPort | null => (report ? { port: report[p].port, verdict: report[p].verdict } : null);
  return {
    generation: state.network?.generation ?? null,
    interfaceId: state.network?.selectedInterfaceId ?? null,
    network: selected ? networkLabel(selected) : "",
    ipv4: selected?.ipv4 ?? "",
    udp: port("udp"),
    tcp: port("tcp"),
  };
}

// A UDP verdict that keeps the phone out for sure; the network checklist is pointless then.
export function udpBlocking(lan: LanSummary): boolean {
  return lan.udp !== null && (lan.udp.verdict === "blocked_explicit" || lan.udp.verdict === "policy_blocked");
}

export function useLanSummary(everyMs: number | null, store: LanConnectivityStore = lanConnectivityStore): LanSummary {
  const state = useLanConnectivity(store);
  useEffect(() => {
    void store.refresh();
    // back from the firewall console, the rules may have changed
    const recheck = () => void store.refresh({ force: true });
    window.addEventListener("focus", recheck);
    const timer = everyMs === null ? null : setInterval(() => void store.refresh(), everyMs);
    return () => {
      window.removeEventListener("focus", recheck);
      if (timer !== null) clearInterval(timer);
    };
  }, [store, everyMs]);
  return lanSummary(state);
}
