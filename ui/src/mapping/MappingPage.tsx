// The mapping window's screen: the scene the engine plays drawn over the phone's surface at its
// aspect, the live touches in the chosen trail mode, and a bar with the capture state and how to
// take or release the mouse. The window's width follows the surface's aspect.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { onTrailModeChange, readTrailMode, type TrailMode } from "../base/trailMode";
import { hideSplash } from "../base/splash";
import { invoke, listen } from "../ipc/bridge";
import type { TrailStreamDeps } from "../runtime";
import { onMappingHandover, readMappingHandover, type MappingHandover } from "./handover";
import { SceneSurface } from "./SceneSurface";
import { activeScene, fitInside, sceneName, surfaceShape, type Orientation, type Size } from "./sceneGeometry";
import { TrailLayer } from "./TrailLayer";
import "./mapping.css";

export const kEngineUiEvent = "vokta://engine-ui";
// The window's height that is not surface: the bar under it.
export const kBarHeight = 28;
export const kEngineAskMs = 500;
// The engine starts landscape; a state without an orientation keeps the last one.
const kStartOrientation: Orientation = "landscapeRight";

interface EngineUi {
  captured: boolean;
  orientation: Orientation | null;
}

function engineUiOf(value: unknown): EngineUi | null {
  if (value === null || typeof value !== "object") return null;
  const state = value as Record<string, unknown>;
  const orientation = ["portrait", "portraitInverted", "landscapeRight", "landscapeLeft"].includes(String(state.orientation))
    ? (state.orientation as Orientation)
    : null;
  return { captured: state.captured === true, orientation };
}

// The engine's UI state: the answer of runtime_engine_ui_state, then every echoed change. Each
// state also says the engine runs, which is when it can take the trail setting.
function useEngineUi(): { ui: EngineUi | null; orientation: Orientation; states: number } {
  const [ui, setUi] = useState<EngineUi | null>(null);
  const [orientation, setOrientation] = useState<Orientation>(kStartOrientation);
  const [states, setStates] = useState(0);
  useEffect(() => {
    let gone = false;
    let seen = false;
    let stop: (() => void) | undefined;
    const take = (value: unknown) => {
      const state = engineUiOf(value);
      if (gone || !state) return;
      seen = true;
      setUi(state);
      if (state.orientation) setOrientation(state.orientation);
      setStates((n) => n + 1);
    };
    listen(kEngineUiEvent, (e) => take(e.payload)).then(
      (unlisten) => (gone ? unlisten() : (stop = unlisten)),
      () => {},
    );
    // The window opens before the engine starts, and the engine's first state may go out before
    // the page listens: until a state comes, ask for it twice a second.
    let timer: ReturnType<typeof setTimeout> | null = null;
    const ask = () => {
      timer = null;
      invoke("runtime_engine_ui_state").then(
        (value) => {
          take(value);
          if (!gone && !seen) timer = setTimeout(ask, kEngineAskMs);
        },
        () => {
          if (!gone && !seen) timer = setTimeout(ask, kEngineAskMs);
        },
      );
    };
    ask();
    return () => {
      gone = true;
      stop?.();
      if (timer !== null) clearTimeout(timer);
    };
  }, []);
  return { ui, orientation, states };
}

function useTrailMode(): TrailMode {
  const [mode, setMode] = useState<TrailMode>(readTrailMode);
  useEffect(() => onTrailModeChange(setMode), []);
  return mode;
}

// The engine draws trails only while asked; it is asked again whenever the setting changes and
// whenever it reports a state while the last answer was a refusal (it was not running yet).
function useEngineTrails(mode: TrailMode, engineStates: number): void {
  const applied = useRef<{ enabled: boolean } | null>(null);
  useEffect(() => {
    const enabled = mode !== "off";
    if (applied.current?.enabled === enabled) return;
    applied.current = { enabled };
    invoke("runtime_engine_set_trails", { enabled }).catch(() => {
      if (applied.current?.enabled === enabled) applied.current = null;
    });
  }, [mode, engineStates]);
}

function useWindowBox(): Size {
  const read = () => ({ width: window.innerWidth, height: Math.max(0, window.innerHeight - kBarHeight) });
  const [box, setBox] = useState<Size>(read);
  useEffect(() => {
    const resized = () => setBox(read());
    window.addEventListener("resize", resized);
    return () => window.removeEventListener("resize", resized);
  }, []);
  return box;
}

export function MappingPage({ trailStream }: { trailStream?: TrailStreamDeps } = {}) {
  const { t } = useTranslation(["mapping", "settings"]);
  useEffect(() => hideSplash(), []);
  const [handover, setHandover] = useState<MappingHandover>(readMappingHandover);
  useEffect(() => onMappingHandover(setHandover), []);
  const { ui, orientation, states } = useEngineUi();
  const mode = useTrailMode();
  useEngineTrails(mode, states);

  const shape = surfaceShape(handover.device, orientation);
  const aspect = shape.width / shape.height;
  useEffect(() => {
    invoke("mapping_window_resize", { args: { aspect } }).catch(() => {});
  }, [aspect]);
  const box = useWindowBox();
  const size = fitInside(shape, box);

  const scene = activeScene(handover.profile, handover.activeSceneId);
  const captured = ui?.captured === true;
  return (
    <div className="vt-mapping-page" data-testid="screen-mapping">
      <div className="vt-mapping-stage">
        <SceneSurface profile={handover.profile} sceneId={handover.activeSceneId} width={size.width} height={size.height}>
          <TrailLayer mode={mode} width={size.width} height={size.height} stream={trailStream} />
          <div className="vt-scene-stand-in" data-testid="stands-for">
            {handover.profile === null ? t("noProfile") : t("standsFor", { phone: handover.phone ?? t("thePhone"), scene: sceneName(scene) })}
          </div>
        </SceneSurface>
      </div>
      <div className="vt-mapping-bar" data-testid="capture-state" data-captured={captured ? "1" : "0"}>
        <span className={captured ? "vt-capture-taken" : undefined}>{captured ? t("capture.mouseTaken") : t("capture.mouseFree")}</span>
        <span className="vt-mapping-hint">{captured ? t("capture.release") : t("capture.take")}</span>
        <span className="vt-mapping-hint">{t("capture.keyboard")}</span>
        <span className="vt-mapping-hint" data-testid="trail-mode">
          {t("trails", { mode: t(`settings:advanced.fingerTrails.modes.${mode}`) })}
        </span>
      </div>
    </div>
  );
}
