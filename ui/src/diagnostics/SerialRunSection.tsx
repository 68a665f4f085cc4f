// The serial-link run section of the bridge's serial write-path card: the latest run's warnings
// and the phone's cursor arrival figures, polled once a second while the card is live.
import { useTranslation } from "react-i18next";
import { fixed, runBoxes, tPlus4Ratio, type DiagReplay, type DiagRunSummary, type LatencyMs } from "./serialRun";
import { useLivePoll } from "./useLivePoll";

// One labelled row of the arrival panel: figures in monospace, notes muted.
function ArrivalRow({ testId, label, lines }: { testId: string; label: string; lines: Array<{ text: string; note?: boolean }> }) {
  return (
    <div className="vt-diag-arrival-row" data-testid={testId}>
      <div>{label}</div>
      {lines.map((line, index) => (
        <div key={index} className={line.note ? "vt-hint" : "vt-mono"}>
          {line.text}
        </div>
      ))}
    </div>
  );
}

function ArrivalPanel({ summary }: { summary: DiagRunSummary }) {
  const { t } = useTranslation("diagnostics");
  const run = summary.arrivalRun ?? null;
  const totals = summary.arrivalContinuousTotals ?? null;
  if (run === null && totals === null) return null;
  const reader = (label: string, value: LatencyMs) => (
    <ArrivalRow
      testId="serial-run-reader"
      label={label}
      lines={[
        { text: t("serialRoute.arrival.readerP999", { value: value.p999 ?? "—" }) },
        { text: t("serialRoute.arrival.readerTail", { p99: value.p99 ?? "—", max: value.max ?? "—" }), note: true },
      ]}
    />
  );
  return (
    <div className="vt-diag-arrival" data-testid="serial-run-arrival">
      <div className="vt-card-title">{t("serialRoute.arrival.title")}</div>
      {run !== null ? (
        <ArrivalRow
          testId="serial-run-whole"
          label={t("serialRoute.arrival.wholeRun")}
          lines={[
            { text: t("serialRoute.arrival.window", { packets: run.packets ?? 0, secs: fixed(run.secs, 3) }) },
            { text: t("serialRoute.arrival.wholeRunMetrics", { p99: run.p99Ms ?? "—", p999: run.p999Ms ?? "—", max: run.maxMs ?? "—" }) },
          ]}
        />
      ) : null}
      {totals !== null ? (
        <>
          <ArrivalRow
            testId="serial-run-continuous"
            label={t("serialRoute.arrival.continuous")}
            lines={[
              {
                text: t("serialRoute.arrival.continuousWindow", {
                  windows: totals.windows ?? 0,
                  packets: totals.packets ?? 0,
                  secs: fixed(totals.secs, 3),
                }),
              },
              {
                text: t("serialRoute.arrival.thresholdSource", {
                  accepted: totals.windows ?? 0,
                  considered: totals.windowsConsidered ?? 0,
                  rejected: totals.windowsRejected ?? 0,
                }),
                note: true,
              },
            ]}
          />
          <ArrivalRow
            testId="serial-run-thresholds"
            label={t("serialRoute.arrival.thresholdCounts")}
            lines={[
              {
                text: t("serialRoute.arrival.tPlus4", {
                  count: totals.gapsOverTPlus4 ?? 0,
                  ratio: tPlus4Ratio(totals.gapsOverTPlus4, totals.packets),
                }),
              },
              {
                text: t("serialRoute.arrival.otherCounts", {
                  long: totals.gapsOver1p5t ?? 0,
                  short: totals.gapsUnder0p5t ?? 0,
                  tail: totals.gapsOver3t ?? 0,
                }),
              },
            ]}
          />
          <ArrivalRow
            testId="serial-run-max"
            label={t("serialRoute.arrival.maxOfWindowMax")}
            lines={[{ text: `${totals.maxOfWindowMaxMs ?? 0} ms` }, { text: t("serialRoute.arrival.notPercentile"), note: true }]}
          />
        </>
      ) : null}
      {run?.readerLateMs ? reader(t("serialRoute.arrival.readerLate"), run.readerLateMs) : null}
      {run?.readerBlockedMs ? reader(t("serialRoute.arrival.readerBlocked"), run.readerBlockedMs) : null}
      <div className="vt-diag-box vt-diag-box-muted" data-testid="serial-run-scope">
        {t("serialRoute.arrival.scopeNote")}
      </div>
    </div>
  );
}

export function SerialRunSection({ live }: { live: boolean }) {
  const { t } = useTranslation("diagnostics");
  const replay = useLivePoll<DiagReplay | null>("diag_session_replay", live);

  const summary = replay.kind === "answer" ? (replay.value?.summary ?? null) : null;
  if (summary === null || typeof summary !== "object") return null;
  return (
    <div className="vt-diag-run" data-testid="serial-run">
      {runBoxes(summary).map((box, index) => (
        <div key={index} className={`vt-diag-box vt-diag-box-${box.tone}`} data-testid="serial-run-box" data-tone={box.tone}>
          {"key" in box ? t(box.key, box.params) : box.message}
        </div>
      ))}
      <ArrivalPanel summary={summary} />
    </div>
  );
}
