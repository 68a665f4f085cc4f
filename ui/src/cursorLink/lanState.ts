// The advertised network and its firewall verdicts as the phone-link screens show them: read when
// a screen opens, when the window gains focus and, while a screen asks for it, on an interval.
import { useCallback, useEffect, useRef, useState } from "react";
import { isRecord } from "../cloud/cloudCall";
import { invoke } from "../ipc/bridge";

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

export const kNoLan: LanSummary = { generation: null, interfaceId: null, network: "", ipv4: "", udp: null, tcp: null };

function port(value: unknown): LanPort | null {
  if (!isRecord(value) || typeof value.verdict !== "string") return null;
  return { port: typeof value.port === "number" ? value.port : 0, verdict: value.verdict };
}

export function readLanView(view: unknown): Omit<LanSummary, "udp" | "tcp"> {
  if (!isRecord(view)) return kNoLan;
  const id = typeof view.selectedInterfaceId === "string" ? view.selectedInterfaceId : null;
  const candidates = Array.isArray(view.candidates) ? view.candidates.filter(isRecord) : [];
  const selected = candidates.find((c) => c.interfaceId === id);
  const names = Array.isArray(selected?.networkNames) ? selected.networkNames.filter((n): n is string => typeof n === "string") : [];
  return {
    generation: typeof view.generation === "number" ? view.generation : null,
    interfaceId: id,
    network: names.length > 0 ? names.join(" / ") : typeof selected?.name === "string" ? selected.name : "",
    ipv4: typeof selected?.ipv4 === "string" ? selected.ipv4 : "",
  };
}

export async function readLan(): Promise<LanSummary> {
  const view = readLanView(await invoke("lan_network_candidates").catch(() => null));
  if (view.interfaceId === null) return { ...view, udp: null, tcp: null };
  const report = await invoke("firewall_preflight", { interfaceId: view.interfaceId }).catch(() => null);
  return { ...view, udp: isRecord(report) ? port(report.udp) : null, tcp: isRecord(report) ? port(report.tcp) : null };
}

// A UDP verdict that keeps the phone out for sure; the network checklist is pointless then.
export function udpBlocking(lan: LanSummary): boolean {
  return lan.udp !== null && (lan.udp.verdict === "blocked_explicit" || lan.udp.verdict === "policy_blocked");
}

export function useLanSummary(everyMs: number | null): LanSummary {
  const [lan, setLan] = useState<LanSummary>(kNoLan);
  const live = useRef(true);
  const refresh = useCallback(() => {
    void readLan().then((next) => {
      if (live.current) setLan(next);
    });
  }, []);
  useEffect(() => {
    live.current = true;
    refresh();
    window.addEventListener("focus", refresh);
    const timer = everyMs === null ? null : setInterval(refresh, everyMs);
    return () => {
      live.current = false;
      window.removeEventListener("focus", refresh);
      if (timer !== null) clearInterval(timer);
    };
  }, [refresh, everyMs]);
  return lan;
}
