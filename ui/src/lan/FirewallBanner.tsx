// The banner of one LAN port: what the firewall report says about it, the repair it allows, a new
// check where the verdict is unsure, and how the last repair of this port ended.
import { useTranslation } from "react-i18next";
import { Button } from "../ui/primitives";
import { portBanner, repairErrorKey, type Protocol } from "./firewallReport";
import { lanConnectivityStore, useLanConnectivity, type LanConnectivityState, type LanConnectivityStore } from "./lanConnectivityStore";

// The last repair answered `ok`, recorded no error, and every port it was for is let in now.
export function repairSucceeded(state: Pick<LanConnectivityState, "lastRepair" | "report">): boolean {
  const { lastRepair, report } = state;
  if (!lastRepair || lastRepair.code !== null || report === null) return false;
  return lastRepair.protocols.every((p) => report[p].verdict === "rules_allow");
}

// The pairing dialog's word that the last repair worked.
export function FirewallRepairSuccess({ store = lanConnectivityStore }: { store?: LanConnectivityStore }) {
  const { t } = useTranslation("app", { keyPrefix: "firewall" });
  const state = useLanConnectivity(store);
  return repairSucceeded(state) ? (
    <div className="vt-hint vt-ok" data-testid="firewall-success">
      {t("repair.success")}
    </div>
  ) : null;
}

export function FirewallBanner({ protocol, store = lanConnectivityStore }: { protocol: Protocol; store?: LanConnectivityStore }) {
  const { t } = useTranslation("app", { keyPrefix: "firewall" });
  const state = useLanConnectivity(store);
  const result = state.report?.[protocol];
  if (!result) return null;
  const banner = portBanner(result);
  if (!banner) return null;
  const code = state.lastRepair?.protocols.includes(protocol) ? state.lastRepair.code : null;
  const colour = banner.tone === "err" ? "var(--err)" : "var(--warn)";
  return (
    <div
      className="vt-framed"
      data-testid={`firewall-banner-${protocol}`}
      data-verdict={result.verdict}
      data-tone={banner.tone}
      style={{ borderColor: colour }}
    >
      <div style={{ color: colour }} data-testid="firewall-banner-message">
        {t(banner.message)}
      </div>
      {banner.manual ? (
        <div className="vt-hint vt-selectable" data-testid="firewall-banner-manual">
          {t(banner.manual)}
        </div>
      ) : null}
      {code !== null ? (
        <div className="vt-hint vt-err" role="alert" data-testid="firewall-banner-error" data-code={code}>
          {t(repairErrorKey(code))}
        </div>
      ) : null}
      {banner.repair || banner.retry ? (
        <div className="vt-row">
          {banner.repair ? (
            <Button
              kind="primary"
              data-testid="firewall-banner-repair"
              disabled={state.repairing || state.refreshing}
              onClick={() => void store.repair([protocol])}
            >
              {state.repairing ? t("repair.running") : t(banner.repair)}
            </Button>
          ) : null}
          {banner.retry ? (
            <Button data-testid="firewall-banner-retry" disabled={state.repairing || state.refreshing} onClick={() => void store.refresh({ force: true })}>
              {t("retry")}
            </Button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
