// The pairing dialog's calibration step: the phone's display configuration as the display gate
// reads it, and the automatic self-test.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { cloudCall } from "../cloud";
import { isRecord } from "../base/records";
import { invoke } from "../ipc/bridge";
import { useDevices } from "../providers";
import { useVerification } from "../providers";
import { useConnection } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import { displayGate } from "./displayGate";
import { selfTestBlock, type SelfTestRun } from "./selfTest";
import { touchOutput } from "./touchOutput";
import { useStore } from "../base/store";

export const kDisplayPollMs = 1000;
export const kDisplaySlowMs = 8000;

export interface DisplayDocument {
  topologyEpoch: number;
  state: unknown;
}

export function readDisplayDocument(value: unknown): DisplayDocument | null {
  if (!isRecord(value) || typeof value.topologyEpoch !== "number") return null;
  return { topologyEpoch: value.topologyEpoch, state: value.state ?? null };
}

function DisplayPanel({
  connected,
  document,
  onDocument,
}: {
  connected: boolean;
  document: DisplayDocument | null;
  onDocument: (doc: DisplayDocument) => void;
}) {
  const { t } = useTranslation("pairing");
  const [slow, setSlow] = useState(false);
  const waiting = connected && document === null;

  useEffect(() => {
    if (!waiting) return;
    let live = true;
    const read = () =>
      invoke("cursor_link_display_state").then(
        (answer) => {
          const doc = readDisplayDocument(answer);
          if (live && doc) onDocument(doc);
        },
        () => {},
      );
    read();
    const poll = setInterval(read, kDisplayPollMs);
    setSlow(false);
    const note = setTimeout(() => setSlow(true), kDisplaySlowMs);
    return () => {
      live = false;
      clearInterval(poll);
      clearTimeout(note);
    };
  }, [waiting, onDocument]);

  if (!connected)
    return (
      <div className="vt-hint" data-testid="display-unknown">
        {t("calibrate.notConnected")}
      </div>
    );
  if (document === null) {
    return (
      <div data-testid="display-identifying">
        <div className="vt-hint">{t("calibrate.identifying")}</div>
        {slow ? (
          <div className="vt-hint vt-framed" data-testid="display-slow">
            {t("calibrate.slow")}
          </div>
        ) : null}
      </div>
    );
  }
  const gate = displayGate(document.state);
  const state = isRecord(document.state) ? document.state : {};
  return (
    <div data-testid="display-config" data-verdict={gate.verdict}>
      <div>{t("calibrate.topology", { label: t(`calibrate.topologies.${gate.topology}`) })}</div>
      {gate.logical ? (
        <div>{t("calibrate.logical", { w: gate.logical.w, h: gate.logical.h, orientation: t(`calibrate.orientations.${gate.orientation}`) })}</div>
      ) : null}
      {gate.external ? <div>{t("calibrate.external", { w: gate.external.w, h: gate.external.h })}</div> : null}
      {gate.letterboxed !== null ? <div className="vt-hint">{t(gate.letterboxed ? "calibrate.letterbox" : "calibrate.noLetterbox")}</div> : null}
      {gate.topology !== "unknown" ? <div className="vt-hint">{t(`calibrate.cursorOn.${gate.topology}`)}</div> : null}
      <div className={gate.verdict === "ready" ? "vt-ok" : "vt-err"} data-testid="display-readiness">
        {gate.verdict === "ready" ? t("calibrate.ready") : t("calibrate.notReady", { verdict: t(`calibrate.verdicts.${gate.verdict}`) })}
      </div>
      <details>
        <summary>{t("calibrate.details")}</summary>
        <div className="vt-mono vt-selectable">{t("calibrate.epoch", { epoch: document.topologyEpoch })}</div>
        <div className="vt-mono vt-selectable">
          {t("calibrate.geometry", {
            geometry: JSON.stringify({
              topologyKind: state.topologyKind ?? null,
              targetDisplayId: state.targetDisplayId ?? null,
              effectiveLogicalWidth: state.effectiveLogicalWidth ?? null,
              effectiveLogicalHeight: state.effectiveLogicalHeight ?? null,
              nativeWidth: state.nativeWidth ?? null,
              nativeHeight: state.nativeHeight ?? null,
            }),
          })}
        </div>
      </details>
    </div>
  );
}

function SelfTestPanel({ run, connected, hasDocument, routePort }: { run: SelfTestRun; connected: boolean; hasDocument: boolean; routePort: string | null }) {
  const { t } = useTranslation("pairing");
  const state = useStore(run);
  const connection = useConnection();
  const devices = useDevices();
  const { isReady } = useVerification();
  const output = touchOutput(connection, devices, isReady, routePort);
  const block = selfTestBlock({ connected, hasDocument, mappingRuns: devices.state === "running", output });
  const [sent, setSent] = useState(false);
  const progress = state.progress;
  const report = state.report;

  const sendReport = () => {
    if (!report) return;
    cloudCall("feedback_upload_logs", {
      description: report.reportText,
      title: `mapping_self_test_${report.verdict.session}`,
      tag: "MappingSelfTest",
      priority: report.priority,
    }).then(
      () => setSent(true),
      () => setSent(false),
    );
  };

  return (
    <div data-testid="self-test" data-phase={state.phase}>
      <div className="vt-hint">{t("calibrate.testHint")}</div>
      {state.phase === "idle" || state.phase === "done" ? (
        <Button
          kind="primary"
          data-testid="self-test-start"
          disabled={block !== null || output === null}
          onClick={() => {
            setSent(false);
            if (output) void run.start(output);
          }}
        >
          {state.phase === "done" ? t("calibrate.runAgain") : t("calibrate.start")}
        </Button>
      ) : null}
      {block !== null && state.phase !== "running" ? (
        <div className="vt-hint" data-testid="self-test-reason">
          {t(`calibrate.reasons.${block}`)}
        </div>
      ) : null}
      {state.phase === "starting" ? <div className="vt-hint">{t("calibrate.starting")}</div> : null}
      {state.phase === "running" ? (
        <>
          <div data-testid="self-test-progress">
            {progress
              ? t("calibrate.progress", {
                  direction: t(`calibrate.directions.${progress.direction}`, { defaultValue: progress.direction }),
                  index: progress.directionIndex,
                  total: progress.directionTotal,
                  point: progress.pointIndex,
                  points: progress.pointTotal,
                  done: progress.overallCompleted,
                  all: progress.overallTotal,
                })
              : t("calibrate.starting")}
          </div>
          {progress ? <progress max={progress.overallTotal} value={progress.overallCompleted} /> : null}
          <Button data-testid="self-test-cancel" onClick={() => void run.cancel()}>
            {t("calibrate.cancel")}
          </Button>
        </>
      ) : null}
      {state.error ? (
        <div className="vt-hint vt-err" role="alert" data-testid="self-test-error">
          {t("calibrate.failed", { error: state.error })}
        </div>
      ) : null}
      {state.phase === "done" && report ? (
        <div data-testid="self-test-result" data-verdict={report.verdict.session}>
          <div className="vt-card-title vt-selectable">{report.verdict.summary}</div>
          <details>
            <summary>{t("calibrate.technical")}</summary>
            <pre className="vt-mono vt-selectable" data-testid="self-test-details">
              {report.verdict.technicalDetails}
            </pre>
          </details>
          <Button data-testid="self-test-send" onClick={sendReport} disabled={sent}>
            {t("calibrate.sendReport")}
          </Button>
          {sent ? <span className="vt-hint vt-ok">{t("calibrate.reportSent")}</span> : null}
        </div>
      ) : null}
    </div>
  );
}

export function CalibrateStep({
  run,
  connected,
  document,
  onDocument,
  routePort,
}: {
  run: SelfTestRun;
  routePort: string | null;
  connected: boolean;
  document: DisplayDocument | null;
  onDocument: (doc: DisplayDocument) => void;
}) {
  const { t } = useTranslation("pairing");
  return (
    <div data-testid="calibrate-step">
      <div className="vt-section-title">{t("calibrate.displayTitle")}</div>
      <DisplayPanel connected={connected} document={document} onDocument={onDocument} />
      <div className="vt-section-title">{t("calibrate.testTitle")}</div>
      <SelfTestPanel run={run} connected={connected} hasDocument={document !== null} routePort={routePort} />
    </div>
  );
}
