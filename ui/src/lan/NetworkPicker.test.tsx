import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type BridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import type { LanCandidate, LanSelectionView } from "./lanNetworkRules";
import { createLanNetworkStore } from "./lanNetworkStore";
import { NetworkPicker } from "./NetworkPicker";

function candidate(fields: Partial<LanCandidate>): LanCandidate {
  return {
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
    ...fields,
  };
}

const wifi = candidate({});
const ethernet = candidate({
  interfaceId: "{B2}",
  name: "Ethernet",
  networkNames: [],
  kind: "ethernet",
  ipv4: "10.0.0.5",
  profiles: ["domain", "public"],
  recommended: false,
});
const vpn = candidate({
  interfaceId: "{C3}",
  name: "WireGuard",
  networkNames: [" Office ", "Lab"],
  kind: "vpn",
  ipv4: "10.8.0.2",
  profiles: [],
  confidence: "low",
});

function view(selected: string | null, candidates: LanCandidate[], fields: Partial<LanSelectionView> = {}): LanSelectionView {
  return { generation: 4, selectedInterfaceId: selected, selectionReason: "default_route", requiresConfirmation: false, candidates, ...fields };
}

let double: BridgeDouble;

async function mount(table: Record<string, CommandHandler>, onSelected?: (v: LanSelectionView) => void) {
  double = createBridgeDouble("main", table);
  setBridgeForTesting(double.bridge);
  render(<NetworkPicker store={createLanNetworkStore()} onSelected={onSelected} />);
  await settle();
}

beforeEach(async () => {
  await setupLanguage();
  await i18next.changeLanguage("en");
});

describe("network picker", () => {
  it.each([
    ["Wi-Fi with its network and profile", view("{A1}", [wifi]), "Network: Home · Wi-Fi · 192.168.1.20 (Private)"],
    ["the adapter name without networks, profiles joined", view("{B2}", [wifi, ethernet]), "Network: Ethernet · Ethernet · 10.0.0.5 (Domain + Public)"],
    ["several networks, no profile", view("{C3}", [vpn]), "Network:  Office  / Lab · VPN · 10.8.0.2"],
    ["a kind the web app does not know", view("{A1}", [candidate({ kind: "satellite" })]), "Network: Home · Other · 192.168.1.20 (Private)"],
    ["nothing selected", view(null, []), "No usable local-network connection was found."],
  ])("shows %s", async (_name, answer, summary) => {
    await mount({ lan_network_candidates: () => answer });
    expect(screen.getByTestId("lan-picker-summary").textContent).toBe(summary);
    expect(screen.queryByTestId("lan-picker-switch") !== null).toBe(answer.candidates.length > 1);
    expect(screen.queryByTestId("lan-picker-list")).toBeNull();
  });

  it("opens the list in the warning colour when the pick needs confirming", async () => {
    await mount({ lan_network_candidates: () => view("{C3}", [vpn], { requiresConfirmation: true, selectionReason: "vpn_or_virtual_fallback" }) });
    expect(screen.getByTestId("lan-picker").dataset.confirm).toBe("true");
    expect(screen.getByTestId("lan-picker-confirm").textContent).toBe("Please confirm this is the network used by your phone.");
    const rows = screen.getAllByTestId("lan-picker-row");
    expect(rows.map((r) => r.textContent)).toEqual([" Office  / Lab · RecommendedWireGuard · 10.8.0.2"]);
    expect((rows[0] as HTMLButtonElement).disabled).toBe(true);
  });

  it("switches through the list and hands the new view to its host", async () => {
    let current = view("{A1}", [wifi, ethernet]);
    const seen: LanSelectionView[] = [];
    await mount(
      {
        lan_network_candidates: () => current,
        lan_network_select: (args) => {
          current = view(String(args.interfaceId), [wifi, ethernet], { generation: 5, selectionReason: "user_selected" });
          return current;
        },
      },
      (v) => seen.push(v),
    );
    fireEvent.click(screen.getByTestId("lan-picker-switch"));
    const rows = screen.getAllByTestId("lan-picker-row") as HTMLButtonElement[];
    expect(rows.map((r) => [r.textContent, r.disabled])).toEqual([
      ["Home · RecommendedWi-Fi · 192.168.1.20 · Private", true],
      ["EthernetEthernet · 10.0.0.5 · Domain + Public", false],
    ]);
    fireEvent.click(rows[1]);
    await settle();
    expect(double.callsOf("lan_network_select")).toEqual([{ interfaceId: "{B2}" }]);
    expect(seen.map((v) => [v.generation, v.selectedInterfaceId])).toEqual([[5, "{B2}"]]);
    expect(screen.getByTestId("lan-picker-summary").textContent).toBe("Network: Ethernet · Ethernet · 10.0.0.5 (Domain + Public)");
    expect(screen.queryByTestId("lan-picker-list")).toBeNull();
  });

  it("shows a refused switch and rescans, keeping the host's report", async () => {
    const seen: LanSelectionView[] = [];
    let scans = 0;
    await mount(
      {
        lan_network_candidates: () => (++scans === 1 ? view("{A1}", [wifi, ethernet]) : view("{A1}", [wifi])),
        lan_network_select: () => Promise.reject("unknown_interface"),
      },
      (v) => seen.push(v),
    );
    fireEvent.click(screen.getByTestId("lan-picker-switch"));
    fireEvent.click(screen.getAllByTestId("lan-picker-row")[1]);
    await settle();
    expect(screen.getByTestId("lan-picker-failure").textContent).toBe("Could not switch the network: unknown_interface");
    expect(seen).toEqual([]);
    expect(scans).toBe(2);
    expect(screen.queryByTestId("lan-picker-switch")).toBeNull();
  });

  it("speaks Simplified Chinese", async () => {
    await i18next.changeLanguage("zh-Hans");
    await mount({ lan_network_candidates: () => view("{B2}", [ethernet]) });
    expect(screen.getByTestId("lan-picker-summary").textContent).toBe("网络：Ethernet · 以太网 · 10.0.0.5（域 + 公用）");
  });
});
