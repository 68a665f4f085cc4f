// The Diagnostics page's "Ruzadi raw Touch test": a support person injects touches at chosen
// places with no calibration in between and reads what the phone reports.
import { useEffect, useMemo, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import "./cursorLink.css";
import { invoke, listen } from "../ipc/bridge";
import { openPath } from "../ipc/opener";
import { useDevices } from "../providers";
import { useVerification } from "../providers";
import { useConnection } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import { kCursorLinkCalEvent, type RouteStatus } from "./linkRules";
import { kRouteRefreshMs } from "./PairPhoneDialog";
import { kRawOrientations, RawTest } from "./rawTest";
import { touchOutput, type TouchOutput } from "./touchOutput";
import { useStore } from "../base/store";

const kPadPoints = [5, 50, 95].flatMap((y) => [5, 50, 95].map((x) => ({ x, y })));

const oneDecimal = (value: unknown) => (typeof value === "number" ? value.toFixed(1) : "—");

function transportText(t: (key: string, options?: Record<string, unknown>) => string, output: TouchOutput | null): string {
  if (output === null) return t("transports.none");
  return output.transport.kind === "serial" ? t("transports.serial", { port: output.transport.port }) : t("transports.aoa");
}

export function RawTouchSection() {
  const { t } = useTranslation("rawTouch");
  const test = useMemo(() => new RawTest((command, args) => invoke(command, args)), []);
  const state = useStore(test);
  const connection = useConnection();
  const devices = useDevices();
  const { isReady } = useVerification();
  const [routePort, setRoutePort] = useState<string | null>(null);
  const output = touchOutput(connection, devices, isReady, routePort);

  useEffect(() => {
    let live = true;
    const read = () =>
      invoke<RouteStatus>("esp32_route_status").then(
        (r) => live && setRoutePort(r.open ? (r.port ?? null) : null),
        () => {},
      );
    void read();
    const timer = setInterval(read, kRouteRefreshMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | undefined;
    listen(kCursorLinkCalEvent, (e) => test.onCal(e.payload)).then(
      (stop) => (live ? (unlisten = stop) : stop()),
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
      void test.leave();
    };
  }, [test]);

  const onPad = (e: MouseEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const x = Math.min(100, Math.max(0, ((e.clientX - box.left) / box.width) * 100));
    const y = Math.min(100, Math.max(0, ((e.clientY - box.top) / box.height) * 100));
    void test.tap(x, y);
  };

  const active = state.phase === "active";
  const ready = state.ready;
  const hit = state.hit;
  return (
    <section className="vt-card" data-testid="raw-touch" data-phase={state.phase}>
      <div className="vt-card-title">{t("title")}</div>
      <div className="vt-hint">{t("intro")}</div>
      <div className="vt-hint vt-mono">{t("cli")}</div>
      <div className="vt-mono vt-selectable" data-testid="raw-touch-state">
        {t("state", { phase: t(`phases.${state.phase}`), session: state.sessionId ?? t("none"), transport: transportText(t, output) })}
      </div>
      {output === null ? (
        <div className="vt-hint vt-err" data-testid="raw-touch-no-output">
          {t("noOutput")}
        </div>
      ) : null}
      {state.error ? (
        <div className="vt-hint vt-err" role="alert" data-testid="raw-touch-error">
          {t("failed", { error: state.error })}
        </div>
      ) : null}
      <div className="vt-dialog-actions">
        {active ? (
          <Button data-testid="raw-touch-stop" onClick={() => void test.stop()}>
            {t("stop")}
          </Button>
        ) : (
          <Button kind="primary" data-testid="raw-touch-enable" disabled={state.phase !== "idle" || output === null} onClick={() => void test.enable(output)}>
            {t("enable")}
          </Button>
        )}
        {kRawOrientations.map((o) => (
          <Button key={o} data-testid={`raw-touch-${o}`} active={state.orientation === o} onClick={() => void test.setOrientation(o)}>
            {t(`orientations.${o}`)}
          </Button>
        ))}
      </div>
      {ready ? (
        <div className="vt-ok vt-selectable" data-testid="raw-touch-ready">
          {t("ready", { target: ready.target, w: ready.wPx, h: ready.hPx, rotation: ready.rotation, capW: ready.capW, capH: ready.capH })}
        </div>
      ) : null}
      {hit ? (
        <div className="vt-mono vt-selectable" data-testid="raw-touch-hit">
          {t("hit", {
            action: hit.actionMasked,
            rawX: oneDecimal(hit.rawX),
            rawY: oneDecimal(hit.rawY),
            x: oneDecimal(hit.x),
            y: oneDecimal(hit.y),
            device: hit.deviceId,
            source: hit.source,
            tool: hit.toolType,
          })}
        </div>
      ) : null}
      <div
        className={state.orientation === "portrait" ? "vt-raw-pad vt-raw-pad-tall" : "vt-raw-pad vt-raw-pad-wide"}
        data-testid="raw-touch-pad"
        aria-label={t("pad")}
        data-active={active}
        onClick={onPad}
      >
        {kPadPoints.map((p) => (
          <button
            key={`${p.x}-${p.y}`}
            type="button"
            className="vt-raw-point"
            data-testid={`raw-touch-point-${p.x}-${p.y}`}
            style={{ left: `${p.x}%`, top: `${p.y}%` }}
            onClick={(e) => {
              e.stopPropagation();
              void test.tap(p.x, p.y);
            }}
          />
        ))}
      </div>
      <div className="vt-hint">{t("note")}</div>
      {state.logPath ? (
        <Button data-testid="raw-touch-log" onClick={() => state.logPath && void openPath(state.logPath).catch(() => {})}>
          {t("showLog")}
        </Button>
      ) : null}
    </section>
  );
}
