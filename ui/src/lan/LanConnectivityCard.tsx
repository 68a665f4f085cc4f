// The Diagnostics card "Local network connectivity": the interface candidates, both port results
// with their reasons, the fingerprint, the profile policies and the rules that concern Vokta, with
// the raw JSON for support and one repair for every repairable port.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/primitives";
import { isRepairable, kProtocols, repairErrorKey, type FirewallInspection, type Protocol } from "./firewallReport";
import { lanConnectivityStore, useLanConnectivity, type LanConnectivityStore } from "./lanConnectivityStore";
import { kindKey, networkLabel } from "./lanNetworkRules";
import { NetworkPicker } from "./NetworkPicker";

// The ports one repair can take on, in protocol order.
export function repairablePorts(report: FirewallInspection | null): Protocol[] {
  return report === null ? [] : kProtocols.filter((p) => isRepairable(report[p].repairMode));
}

const pretty = (value: unknown) => JSON.stringify(value, null, 2);

type Note = { tone: "ok" | "err"; text: string } | null;

export function LanConnectivityCard({ store = lanConnectivityStore }: { store?: LanConnectivityStore }) {
  const { t } = useTranslation("lan", { keyPrefix: "connectivity" });
  const { t: tl } = useTranslation("lan");
  const { t: tf } = useTranslation("app", { keyPrefix: "firewall" });
  const state = useLanConnectivity(store);
  const [note, setNote] = useState<Note>(null);
  const { network, report, lastRepair } = state;

  useEffect(() => {
    void store.refresh();
  }, [store]);

  const copy = (value: unknown) => {
    const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
    if (!clipboard) return setNote({ tone: "err", text: t("copyFailed") });
    clipboard.writeText(pretty(value)).then(
      () => setNote({ tone: "ok", text: t("copied") }),
      () => setNote({ tone: "err", text: t("copyFailed") }),
    );
  };

  // a code's words where the table has them, else the code itself
  const word = (group: "verdict" | "confidence" | "mode" | "reason", code: string) => t(`words.${group}.${code}`, { defaultValue: code });
  const tri = (value: boolean | null) => (value === null ? t("unknown") : value ? t("yes") : t("no"));
  const ports = repairablePorts(report);
  const portsText = ports.map((p) => p.toUpperCase()).join(" + ");
  const elevated = ports.some((p) => report?.[p].repairMode === "elevated_check");
  const shownRules = report?.rules.filter((r) => r.match !== "does_not_match") ?? [];
  const busy = state.repairing || state.refreshing;

  return (
    <div className="vt-card" data-testid="lan-connectivity">
      <div className="vt-card-title">{t("title")}</div>
      <NetworkPicker store={store.networks} onSelected={() => void store.refresh()} />
      {state.error ? (
        <div className="vt-hint vt-err" role="alert" data-testid="lan-connectivity-error" data-code={state.error}>
          {state.error === "no_lan_candidate" || state.error === "environment_changed" || state.error === "firewall_unavailable"
            ? t(`errors.${state.error}`)
            : t("errors.other", { code: state.error })}
        </div>
      ) : null}

      <div className="vt-section-title">{t("candidates")}</div>
      {network && network.candidates.length > 0 ? (
        <ul className="vt-list" data-testid="lan-connectivity-candidates">
          {network.candidates.map((c) => (
            <li key={c.interfaceId} data-testid="lan-connectivity-candidate" data-interface={c.interfaceId}>
              <div className="vt-row" style={{ alignItems: "center" }}>
                <span className="vt-selectable">{networkLabel(c)}</span>
                {c.interfaceId === network.selectedInterfaceId ? <span className="vt-badge">{t("selected")}</span> : null}
                {c.recommended ? <span className="vt-badge">{t("recommended")}</span> : null}
              </div>
              <div className="vt-hint vt-mono vt-selectable">
                {t("candidateLine", {
                  name: c.name,
                  kind: tl(`kinds.${kindKey(c.kind)}`),
                  ip: c.ipv4,
                  prefix: c.prefixLength,
                  metric: c.metric,
                  reason: c.interfaceId === network.selectedInterfaceId ? network.selectionReason : c.confidence,
                })}
              </div>
              <div className="vt-hint vt-mono vt-selectable">{c.interfaceId}</div>
            </li>
          ))}
        </ul>
      ) : (
        <div className="vt-hint">{t("noCandidates")}</div>
      )}

      {report ? (
        <>
          {kProtocols.map((p) => {
            const r = report[p];
            const failed = lastRepair?.protocols.includes(p) && lastRepair.code !== null ? lastRepair.code : null;
            return (
              <div key={p} className="vt-framed" data-testid={`lan-connectivity-port-${p}`} data-verdict={r.verdict}>
                <div className="vt-card-title">
                  {r.port > 0 ? t("port", { protocol: p.toUpperCase(), port: r.port }) : t("noPort", { protocol: p.toUpperCase() })}
                </div>
                <div className="vt-mono vt-selectable">
                  {t("verdict", { verdict: word("verdict", r.verdict), confidence: word("confidence", r.confidence), mode: word("mode", r.repairMode) })}
                </div>
                <div className="vt-hint vt-mono vt-selectable" data-testid="lan-connectivity-reasons">
                  {t("reasons", { codes: r.reasonCodes.map((code) => word("reason", code)).join(", ") })}
                </div>
                {r.verdict === "unsupported_platform" && r.port > 0 ? (
                  <div className="vt-hint" data-testid="lan-connectivity-other-firewall">
                    {t("otherFirewall", { protocol: p.toUpperCase(), port: r.port })}
                  </div>
                ) : null}
                {r.targetProfiles.length > 0 ? <div className="vt-hint vt-mono">{t("targets", { profiles: r.targetProfiles.join(", ") })}</div> : null}
                {r.profileResults.length > 0 ? (
                  <div className="vt-hint vt-mono">
                    {r.profileResults.map((pr) => `${pr.profile}: ${word("verdict", pr.verdict)} (${word("confidence", pr.confidence)})`).join(" · ")}
                  </div>
                ) : null}
                {failed ? (
                  <div className="vt-hint vt-err" data-testid="lan-connectivity-repair-error">
                    {tf(repairErrorKey(failed))}
                  </div>
                ) : null}
              </div>
            );
          })}

          <div className="vt-section-title">{t("fingerprint")}</div>
          <div className="vt-mono vt-selectable" data-testid="lan-connectivity-fingerprint" style={{ overflowWrap: "anywhere" }}>
            {report.inspectionFingerprint}
          </div>
          <div className="vt-hint">{t("generation", { generation: network?.generation ?? "—", report: report.generation })}</div>
          {report.diagnosticWarnings.length > 0 ? (
            <div className="vt-hint vt-mono vt-selectable">{t("warnings", { warnings: report.diagnosticWarnings.join("; ") })}</div>
          ) : null}

          <div className="vt-section-title">{t("policies")}</div>
          <div className="vt-hint vt-mono">{t("modifyState", { state: report.policy.localPolicyModifyState })}</div>
          {report.policy.profiles.length > 0 ? (
            <table className="vt-table" data-testid="lan-connectivity-policies">
              <thead>
                <tr>
                  {(["profile", "firewallEnabled", "blockAllInbound", "allowInboundRules", "defaultInboundAction", "localRuleMerge", "excluded"] as const).map(
                    (c) => (
                      <th key={c}>{t(`policyColumns.${c}`)}</th>
                    ),
                  )}
                </tr>
              </thead>
              <tbody>
                {report.policy.profiles.map((p) => (
                  <tr key={p.profile}>
                    <td>{p.profile}</td>
                    <td>{tri(p.firewallEnabled)}</td>
                    <td>{tri(p.blockAllInbound)}</td>
                    <td>{p.allowInboundRules}</td>
                    <td>{p.defaultInboundAction}</td>
                    <td>{p.localRuleMerge}</td>
                    <td>{tri(p.excludedOnSelectedInterface)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          ) : null}

          <div className="vt-section-title">{t("rules")}</div>
          {shownRules.length > 0 ? (
            <table className="vt-table" data-testid="lan-connectivity-rules">
              <thead>
                <tr>
                  {(["name", "action", "protocol", "profiles", "program", "source", "match", "disposition"] as const).map((c) => (
                    <th key={c}>{t(`ruleColumns.${c}`)}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {shownRules.map((r, i) => (
                  <tr key={i} data-testid="lan-connectivity-rule" data-match={r.match}>
                    <td className="vt-selectable">{r.name}</td>
                    <td>{r.action}</td>
                    <td>{r.protocol}</td>
                    <td>{r.profiles.join(", ")}</td>
                    <td className="vt-selectable" style={{ overflowWrap: "anywhere" }}>
                      {r.applicationName ?? t("anyProgram")}
                    </td>
                    <td>{r.source}</td>
                    <td>{r.match}</td>
                    <td>{r.repairDisposition}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          ) : (
            <div className="vt-hint" data-testid="lan-connectivity-no-rules">
              {t("noRules")}
            </div>
          )}
        </>
      ) : null}

      {lastRepair ? (
        <div className={lastRepair.code === null ? "vt-hint vt-ok" : "vt-hint vt-err"} data-testid="lan-connectivity-last-repair">
          {t("lastRepair", {
            ports: lastRepair.protocols.map((p) => p.toUpperCase()).join(" + "),
            outcome: lastRepair.code === null ? t("repairPassed") : `${lastRepair.code} · ${tf(repairErrorKey(lastRepair.code))}`,
          })}
        </div>
      ) : null}

      <div className="vt-row" style={{ flexWrap: "wrap" }}>
        {ports.length > 0 ? (
          <Button kind="primary" data-testid="lan-connectivity-repair" disabled={busy} onClick={() => void store.repair(ports)}>
            {state.repairing ? tf("repair.running") : t(elevated ? "repairAllAdmin" : "repairAll", { ports: portsText })}
          </Button>
        ) : null}
        <Button data-testid="lan-connectivity-retry" disabled={busy} onClick={() => void store.refresh({ force: true })}>
          {tf("retry")}
        </Button>
        <Button data-testid="lan-connectivity-copy-network" disabled={network === null} onClick={() => copy(network)}>
          {t("copyNetwork")}
        </Button>
        <Button data-testid="lan-connectivity-copy-report" disabled={report === null} onClick={() => copy(state.reportAnswer)}>
          {t("copyReport")}
        </Button>
        <Button data-testid="lan-connectivity-copy-plan" disabled={state.lastPlanAnswer === null} onClick={() => copy(state.lastPlanAnswer)}>
          {t("copyPlan")}
        </Button>
        <Button data-testid="lan-connectivity-copy-repair" disabled={!lastRepair || lastRepair.answer === null} onClick={() => copy(lastRepair?.answer)}>
          {t("copyRepair")}
        </Button>
      </div>
      {note ? (
        <div className={note.tone === "ok" ? "vt-hint vt-ok" : "vt-hint vt-err"} data-testid="lan-connectivity-note">
          {note.text}
        </div>
      ) : null}
    </div>
  );
}
