// The page of the window "native-probe": starts and stops the input probe, follows its motion
// events on a phone-sized frame, polls its statistics and runs a one-minute soak test.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, listen } from "../ipc/bridge";
import { hideSplash } from "../base/splash";
import {
  FRAME_HEIGHT,
  FRAME_WIDTH,
  heartbeatLine,
  MotionTally,
  moveMarker,
  soakReport,
  type ProbeMotionBatch,
  type ProbeStats,
  type SoakReport,
} from "./probeTally";
import { refusalText } from "../base/errors";

export const FLUSH_RATES = [125, 250, 500, 800, 1000] as const;
export const MOTION_EVENT = "vokta://native-probe-motion";
const POLL_MS = 250;
const HEARTBEAT_MS = 2000;
export const SOAK_MS = 60_000;

type Mode = "state1" | "state2";

export function ProbePage() {
  const frame = useRef<HTMLDivElement>(null);
  const total = useRef(new MotionTally());
  const beat = useRef(new MotionTally());
  const soak = useRef<{ tally: MotionTally; escapes: number } | undefined>(undefined);
  const latest = useRef<ProbeStats | undefined>(undefined);
  const [stats, setStats] = useState<ProbeStats | undefined>();
  const [marker, setMarker] = useState({ x: FRAME_WIDTH / 2, y: FRAME_HEIGHT / 2 });
  const [flushHz, setFlushHz] = useState<number>(250);
  const [countOnly, setCountOnly] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const [soaking, setSoaking] = useState(false);
  const [report, setReport] = useState<SoakReport | undefined>();
  const [escapes, setEscapes] = useState(0);

  const mode = stats?.mode ?? "off";
  const take = useCallback((next: ProbeStats) => {
    latest.current = next;
    setStats(next);
  }, []);

  useEffect(() => hideSplash(), []);

  useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    void listen<ProbeMotionBatch>(MOTION_EVENT, (event) => {
      const now = Date.now();
      const batch = event.payload;
      for (const tally of [total.current, beat.current, soak.current?.tally]) tally?.add(batch, now);
      setMarker((at) => moveMarker(at, batch.dx, batch.dy));
    }).then((unlisten) => {
      if (gone) unlisten();
      else stop = unlisten;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  useEffect(() => {
    const poll = setInterval(() => {
      invoke<ProbeStats>("native_probe_stats").then(take, () => {});
    }, POLL_MS);
    const heartbeat = setInterval(() => {
      const window = beat.current.snapshot();
      if (window.events === 0) return;
      console.log(heartbeatLine(window, latest.current));
      beat.current = new MotionTally();
    }, HEARTBEAT_MS);
    return () => {
      clearInterval(poll);
      clearInterval(heartbeat);
    };
  }, [take]);

  const stopProbe = useCallback(() => {
    invoke<ProbeStats>("native_probe_stop").then(take, (e) => setError(refusalText(e)));
  }, [take]);

  const start = useCallback(
    (wanted: Mode) => {
      setError(undefined);
      const args: Record<string, unknown> = { mode: wanted, flushHz, countOnly };
      if (wanted === "state1") {
        const rect = frame.current?.getBoundingClientRect();
        if (!rect || !(rect.width > 0 && rect.height > 0)) {
          setError("the frame cannot be measured");
          return;
        }
        const ratio = window.devicePixelRatio || 1;
        args.clip = { x: rect.left * ratio, y: rect.top * ratio, width: rect.width * ratio, height: rect.height * ratio };
      }
      invoke<ProbeStats>("native_probe_start", { args }).then(take, (e) => setError(refusalText(e)));
    },
    [flushHz, countOnly, take],
  );

  // Right Alt released ends the capture; Escape is only counted so it cannot end it by accident.
  useEffect(() => {
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.code === "AltRight" && (latest.current?.mode ?? "off") !== "off") stopProbe();
    };
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      setEscapes((n) => n + 1);
      if (soak.current) soak.current.escapes += 1;
    };
    window.addEventListener("keyup", onKeyUp);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keyup", onKeyUp);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [stopProbe]);

  useEffect(() => {
    document.body.classList.toggle("vt-probe-nocursor", mode === "state2");
    return () => document.body.classList.remove("vt-probe-nocursor");
  }, [mode]);

  const runSoak = useCallback(() => {
    soak.current = { tally: new MotionTally(), escapes: 0 };
    setReport(undefined);
    setSoaking(true);
    setTimeout(() => {
      const minute = soak.current;
      soak.current = undefined;
      invoke<ProbeStats>("native_probe_stats").then(
        (fresh) => {
          take(fresh);
          if (minute) setReport(soakReport(minute.tally.snapshot(), minute.escapes, fresh));
          setSoaking(false);
        },
        (e) => {
          setError(refusalText(e));
          setSoaking(false);
        },
      );
    }, SOAK_MS);
  }, [take]);

  const seen = total.current.snapshot();
  return (
    <div className="vt-probe" data-testid="probe-page">
      <style>{".vt-probe-nocursor, .vt-probe-nocursor * { cursor: none !important; }"}</style>
      <div className="vt-probe-controls">
        <button type="button" data-testid="probe-start-state2" onClick={() => start("state2")}>
          Start state2
        </button>
        <button type="button" data-testid="probe-start-state1" onClick={() => start("state1")}>
          Start state1
        </button>
        <button type="button" data-testid="probe-stop" onClick={stopProbe}>
          Stop
        </button>
        <label>
          Flush rate
          <select data-testid="probe-rate" value={flushHz} onChange={(e) => setFlushHz(Number(e.target.value))}>
            {FLUSH_RATES.map((hz) => (
              <option key={hz} value={hz}>
                {hz} Hz
              </option>
            ))}
          </select>
        </label>
        <label>
          <input type="checkbox" data-testid="probe-count-only" checked={countOnly} onChange={(e) => setCountOnly(e.target.checked)} />
          Count only
        </label>
        <button type="button" data-testid="probe-soak" disabled={soaking} onClick={runSoak}>
          {soaking ? "Soak running (60 s)" : "Soak test (60 s)"}
        </button>
      </div>
      {error !== undefined && (
        <div className="vt-probe-error" data-testid="probe-error">
          {error}
        </div>
      )}
      <div
        ref={frame}
        className="vt-probe-frame"
        data-testid="probe-frame"
        style={{ position: "relative", width: FRAME_WIDTH, height: FRAME_HEIGHT, overflow: "hidden", outline: "1px solid" }}
      >
        <div
          data-testid="probe-marker"
          style={{ position: "absolute", left: marker.x - 4, top: marker.y - 4, width: 8, height: 8, borderRadius: 4, background: "currentColor" }}
        />
      </div>
      <dl className="vt-probe-seen" data-testid="probe-seen">
        <dt>events</dt>
        <dd data-testid="seen-events">{seen.events}</dd>
        <dt>seq gaps</dt>
        <dd data-testid="seen-gaps">{seen.seqGaps}</dd>
        <dt>latency mean / peak</dt>
        <dd>
          {seen.latencyMeanMs.toFixed(2)} / {seen.latencyPeakMs.toFixed(2)} ms
        </dd>
        <dt>samples</dt>
        <dd data-testid="seen-samples">{seen.samples}</dd>
        <dt>travel |dx| / |dy|</dt>
        <dd data-testid="seen-travel">
          {seen.travelX} / {seen.travelY}
        </dd>
        <dt>Escape presses</dt>
        <dd data-testid="seen-escapes">{escapes}</dd>
      </dl>
      {stats && (
        <dl className="vt-probe-stats" data-testid="probe-stats">
          {Object.entries(stats).map(([key, value]) => (
            <div key={key}>
              <dt>{key}</dt>
              <dd data-testid={`stat-${key}`}>{JSON.stringify(value)}</dd>
            </div>
          ))}
        </dl>
      )}
      {report && (
        <dl className="vt-probe-soak" data-testid="soak-report">
          {Object.entries(report).map(([key, value]) => (
            <div key={key}>
              <dt>{key}</dt>
              <dd data-testid={`soak-${key}`}>{typeof value === "number" ? Number(value.toFixed(3)) : String(value)}</dd>
            </div>
          ))}
        </dl>
      )}
    </div>
  );
}
