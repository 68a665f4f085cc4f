// What the bridge's iOS check dialog learns from the reports of its own check page: the device and
// its iOS version, the screen, and which of keys, pointer, one touch and two touches have arrived.
// Reports are phone text: read as JSON data only, never shown as markup.

export type DeviceGuide = "ipad" | "iphone" | "unknown";

export interface IosCheckState {
  device: "iPad" | "iPhone" | null;
  iosVersion: string | null;
  // iOS below 18 gets a warning.
  oldIos: boolean;
  screen: { width: number; height: number } | null;
  // Kept for the bridge board's setup guide.
  deviceGuide: DeviceGuide | null;
  keySeen: boolean;
  pointerSeen: boolean;
  oneTouch: boolean;
  twoTouches: boolean;
  mostTouches: number;
}

export const kInitialIosCheck: IosCheckState = {
  device: null,
  iosVersion: null,
  oldIos: false,
  screen: null,
  deviceGuide: null,
  keySeen: false,
  pointerSeen: false,
  oneTouch: false,
  twoTouches: false,
  mostTouches: 0,
};

const kTouchKinds = new Set(["touchstart", "touchmove", "touchend", "touchcancel"]);

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function finiteNumber(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

// "17.5" and "18" read their major version; anything else has none.
export function iosMajor(version: string): number | null {
  const match = /^(\d+)(?:\.\d+)?$/.exec(version);
  return match ? Number(match[1]) : null;
}

function applyEnv(state: IosCheckState, report: Record<string, unknown>): IosCheckState {
  const guide = report.deviceGuide;
  const deviceGuide: DeviceGuide | null = guide === "ipad" || guide === "iphone" || guide === "unknown" ? guide : null;
  const version = typeof report.iosVersion === "string" ? report.iosVersion : null;
  const major = version === null ? null : iosMajor(version);
  const width = finiteNumber(report.screenW);
  const height = finiteNumber(report.screenH);
  return {
    ...state,
    device: deviceGuide === "ipad" ? "iPad" : deviceGuide === "iphone" ? "iPhone" : null,
    iosVersion: version,
    oldIos: major !== null && major < 18,
    screen: width !== null && height !== null ? { width, height } : null,
    deviceGuide: deviceGuide ?? state.deviceGuide,
  };
}

// One "vokta://ios-check" event: only those of `ownToken` count, and a payload that is not a JSON
// object changes nothing.
export function applyIosCheckEvent(state: IosCheckState, event: unknown, ownToken: string | null): IosCheckState {
  if (!isRecord(event) || ownToken === null || event.token !== ownToken || typeof event.payload !== "string") {
    return state;
  }
  let report: unknown;
  try {
    report = JSON.parse(event.payload);
  } catch {
    return state;
  }
  if (!isRecord(report)) return state;
  const kind = report.kind;
  if (kind === "env") return applyEnv(state, report);
  if (kind === "key") return state.keySeen ? state : { ...state, keySeen: true };
  if (kind === "pointer") return state.pointerSeen ? state : { ...state, pointerSeen: true };
  if (typeof kind === "string" && kTouchKinds.has(kind)) {
    const count = finiteNumber(report.count) ?? 0;
    return {
      ...state,
      oneTouch: state.oneTouch || count >= 1,
      twoTouches: state.twoTouches || count >= 2,
      mostTouches: Math.max(state.mostTouches, count),
    };
  }
  return state;
}
