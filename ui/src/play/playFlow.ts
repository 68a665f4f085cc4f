// The road from a listed phone to a running game: accessory activation, the HID session, the
// mapping window with the native engine and its profile, and the way back. Kept apart from the
// view so the order of the commands and their arguments can be checked without rendering.
import { i18next } from "../i18n";
import type { PhoneInfo } from "../providers";
import { publishMappingHandover } from "../mapping";
import { runtimePerfLoggingOn } from "../runtime";
import { connectionStore } from "../base/connectionStore";
import { bridgeOutput, type BridgeConnection, type BridgeOutput } from "./bridgeOutput";
import { kBadPayload, locatePayloadFault, type PayloadFault } from "../profile/payloadFault";
import { nestingLimit, sizeLimit, type FileLimit } from "../profile/fileLimits";
import { readError, refusalText } from "../base/errors";
import { Store } from "../base/store";

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export const kMappingWindowEvent = "vokta://mapping-window";
export const kMappingWindowSize = { width: 960, height: 568 };
const kSessionDevices = ["keyboard", "mouse", "touch"];
const kAccessoryVid = 0x18d1;
const kAccessoryPids = { first: 0x2d00, last: 0x2d05 };

export interface LoadedProfile {
  name: string | null; // null: the document has no usable name
  fileName: string;
  document: Record<string, unknown>;
}

// Why a chosen file is not the profile: not one by its shape, past a profile file's bounds, the
// engine decoder's message with the place in the profile it refers to, or a reader's own text.
export type RefusalReason =
  | { kind: "notProfile" }
  | { kind: "limit"; limit: FileLimit }
  | { kind: "payload"; message: string; place: PayloadFault | null }
  | { kind: "text"; text: string };

export interface ProfileRefusal {
  fileName: string;
  reason: RefusalReason;
}

export type ProfileReading = { profile: LoadedProfile } | { reason: RefusalReason };

// What the panel reads a chosen file through (a File in the window). A file's size is known
// before its text is read; a document the app already holds has none.
export interface ProfileFile {
  name: string;
  size?: number;
  text(): Promise<string>;
}

export type Busy = "start" | "play" | "stop" | null;

// The phone the user chose, kept while it stays listed. A session's accessory-mode phone is
// chosen before a snapshot may have listed it: it is forgotten only once it was listed and then
// is no longer.
export interface PhoneChoice {
  platformId: string;
  name: string;
  listed: boolean;
}

export interface PlayState {
  session: boolean;
  playing: boolean;
  busy: Busy;
  failure: string | null;
  // The last profile that was accepted; a refused file leaves it in force.
  profile: LoadedProfile | null;
  refusal: ProfileRefusal | null; // the last chosen file, when it was refused
  choosing: boolean;
  phone: PhoneChoice | null;
  // the bridge's port the session runs on; null for a session on a phone
  bridgePort: string | null;
}

export type PlayStatus = { kind: "idle" | "session" | "playing" } | { kind: "error"; code: string };

export const kInitialPlayState: PlayState = {
  session: false,
  playing: false,
  busy: null,
  failure: null,
  profile: null,
  refusal: null,
  choosing: false,
  phone: null,
  bridgePort: null,
};

// The session's HID worker writes its perf lines while the Diagnostics switch is on.
export function perfLoggingArg(): { runtimePerfLogging?: true } {
  return runtimePerfLoggingOn() ? { runtimePerfLogging: true } : {};
}

export function isAccessoryMode(phone: Pick<PhoneInfo, "vid" | "pid">): boolean {
  return phone.vid === kAccessoryVid && phone.pid >= kAccessoryPids.first && phone.pid <= kAccessoryPids.last;
}

const refusedWith = (error: unknown): ProfileReading => ({ reason: { kind: "text", text: refusalText(error) } });

// A JSON object with a "scenes" array; anything else is no mapping profile. Text that is no JSON
// is refused with the JSON reader's message, text nested deeper than the native reader takes
// before it is parsed.
export function readProfile(text: string, fileName: string): ProfileReading {
  const limit = nestingLimit(text);
  if (limit !== null) return { reason: { kind: "limit", limit } };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return refusedWith(error);
  }
  const notProfile: ProfileReading = { reason: { kind: "notProfile" } };
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return notProfile;
  const document = parsed as Record<string, unknown>;
  if (!Array.isArray(document.scenes)) return notProfile;
  const name = typeof document.name === "string" && document.name.trim() !== "" ? document.name : null;
  return { profile: { name, fileName, document } };
}

// The engine reads the document's scenes and channels under "config" and its profile-wide
// settings at the top of the payload.
export function loadPayload(profile: LoadedProfile): Record<string, unknown> {
  const payload: Record<string, unknown> = { config: profile.document };
  if (profile.document.globalSettings !== undefined) payload.globalSettings = profile.document.globalSettings;
  return payload;
}

export function statusOf(state: PlayState): PlayStatus {
  if (state.failure !== null) return { kind: "error", code: state.failure };
  if (state.playing) return { kind: "playing" };
  return { kind: state.session ? "session" : "idle" };
}

// The phone the panel works with: the one chosen while it is listed, else the first listed.
export function phoneInUse(state: PlayState, phones: readonly PhoneInfo[]): PhoneInfo | undefined {
  const chosen = state.phone;
  return (chosen && phones.find((p) => p.platformId === chosen.platformId)) || phones[0];
}

// What the panel shows as that phone: during a session also its phone when not listed yet.
export function phoneShown(state: PlayState, phones: readonly PhoneInfo[]): Pick<PhoneInfo, "name" | "platformId"> | undefined {
  const chosen = state.phone;
  if (chosen && !chosen.listed && state.session) return chosen;
  return phoneInUse(state, phones);
}

export function canChoosePhone(state: PlayState): boolean {
  return !state.session && state.busy === null;
}

// What a session plays on: the bridge's port while the bridge is the chosen route, the bridge
// with no port ready yet, or a phone on USB.
export type PlayOutput = { kind: "bridge"; port: string } | { kind: "noBridgePort" } | { kind: "phone" };

export function playOutput(state: PlayState, connection: BridgeConnection): PlayOutput {
  if (state.bridgePort !== null) return { kind: "bridge", port: state.bridgePort };
  if (connection.effectiveMethod !== "esp32") return { kind: "phone" };
  const bridge = bridgeOutput(connection);
  return bridge ? { kind: "bridge", port: bridge.transport.port } : { kind: "noBridgePort" };
}

export function canStart(state: PlayState, phones: readonly PhoneInfo[], connection: BridgeConnection): boolean {
  const output = playOutput(state, connection).kind;
  const reachable = output === "bridge" || (output === "phone" && phones.length > 0);
  return reachable && !state.session && state.busy === null;
}

export function canPlay(state: PlayState): boolean {
  return state.session && state.profile !== null && state.busy === null && !state.choosing;
}

export function canStop(state: PlayState): boolean {
  return state.session && state.busy !== "stop";
}

// activate_aoa answers the re-enumerated device: its id as text, or its id record.
function accessoryIdOf(answer: unknown): string | undefined {
  if (typeof answer === "string" && answer !== "") return answer;
  if (answer !== null && typeof answer === "object") {
    const id = (answer as Record<string, unknown>).platform_id;
    if (typeof id === "string" && id !== "") return id;
  }
  return undefined;
}

// The accessory-mode phone an activation brought: one not listed when it began.
function newAccessoryPhone(phones: readonly PhoneInfo[], listedBefore: ReadonlySet<string>): string | undefined {
  return phones.find((p) => isAccessoryMode(p) && !listedBefore.has(p.platformId))?.platformId;
}

interface AccessoryWaiter {
  listedBefore: ReadonlySet<string>;
  resolve: (platformId: string) => void;
}

export class PlayFlow extends Store<PlayState> {
  private phones: readonly PhoneInfo[] = [];
  private snapshots = 0;
  private waiters: AccessoryWaiter[] = [];
  // Bumped whenever the session ends, so that a sequence still in flight stops at its next step.
  private epoch = 0;
  // Bumped by every profile choice, so that only the latest one's outcome is kept.
  private choices = 0;

  constructor(
    private readonly call: Invoke,
    private readonly connection: () => BridgeConnection = connectionStore.getState,
  ) {
    super(kInitialPlayState);
  }

  noteDevices(phones: readonly PhoneInfo[]): void {
    this.phones = phones;
    this.snapshots += 1;
    const chosen = this.state.phone;
    if (chosen) {
      const listed = phones.some((p) => p.platformId === chosen.platformId);
      if (listed !== chosen.listed) this.update({ phone: listed ? { ...chosen, listed } : null });
    }
    const waiting = this.waiters;
    this.waiters = [];
    for (const waiter of waiting) {
      const accessory = newAccessoryPhone(phones, waiter.listedBefore);
      if (accessory === undefined) this.waiters.push(waiter);
      else waiter.resolve(accessory);
    }
  }

  choosePhone(platformId: string): void {
    const phone = this.phones.find((p) => p.platformId === platformId);
    if (!phone || !canChoosePhone(this.state)) return;
    this.update({ phone: { platformId, name: phone.name, listed: true } });
  }

  async chooseProfile(file: ProfileFile): Promise<void> {
    const choice = ++this.choices;
    this.update({ choosing: true });
    const reading = await this.judgeProfile(file);
    if (choice !== this.choices) return;
    if ("profile" in reading) {
      // A running engine took it at once; the mapping window draws it too.
      if (this.state.playing) this.handOver(reading.profile);
      this.update({ choosing: false, profile: reading.profile, refusal: null });
    } else this.update({ choosing: false, refusal: { fileName: file.name, reason: reading.reason } });
  }

  async startSession(): Promise<void> {
    if (!canStart(this.state, this.phones, this.connection())) return;
    const bridge = bridgeOutput(this.connection());
    if (this.connection().effectiveMethod === "esp32" && bridge) return this.startOnBridge(bridge);
    const phone = phoneInUse(this.state, this.phones);
    if (!phone) return;
    const epoch = this.epoch;
    this.update({ busy: "start", failure: null });
    try {
      let deviceSelector = phone.platformId;
      if (!isAccessoryMode(phone)) {
        const before = this.snapshots;
        const listedBefore = new Set(this.phones.map((p) => p.platformId));
        const answer = await this.call("activate_aoa", { args: { platformId: phone.platformId } });
        deviceSelector = accessoryIdOf(answer) ?? (await this.accessoryPhoneAfter(before, listedBefore));
      }
      if (epoch !== this.epoch) return;
      await this.call("hid_session_start", {
        args: { deviceSelector, devices: kSessionDevices, transport: { kind: "aoa" }, ...perfLoggingArg() },
      });
      if (epoch !== this.epoch) return;
      // The phone now runs as an accessory under its own id: the choice follows it.
      const listed = this.phones.some((p) => p.platformId === deviceSelector);
      const chosen = { platformId: deviceSelector, name: phone.name, listed };
      this.update({ session: true, playing: false, busy: null, phone: chosen });
    } catch (error) {
      if (epoch === this.epoch) this.update({ busy: null, failure: refusalText(error) });
    }
  }

  // The bridge carries the reports to the phone behind it: no accessory activation, the port
  // names the device.
  private async startOnBridge(output: BridgeOutput): Promise<void> {
    const epoch = this.epoch;
    this.update({ busy: "start", failure: null });
    try {
      await this.call("hid_session_start", { args: { ...output, devices: kSessionDevices, ...perfLoggingArg() } });
      if (epoch !== this.epoch) return;
      this.update({ session: true, playing: false, busy: null, bridgePort: output.transport.port });
    } catch (error) {
      if (epoch === this.epoch) this.update({ busy: null, failure: refusalText(error) });
    }
  }

  async play(): Promise<void> {
    const profile = this.state.profile;
    if (!profile || !canPlay(this.state)) return;
    const epoch = this.epoch;
    this.update({ busy: "play", failure: null });
    // The load takes the profile in force when it is reached: one chosen meanwhile was judged
    // while no engine ran.
    this.handOver(profile);
    const steps: Array<[string, () => Record<string, unknown>]> = [
      ["mapping_window_open", () => ({ args: kMappingWindowSize })],
      ["runtime_engine_start", () => ({ inputPath: "native" })],
      ["runtime_engine_load", () => ({ payload: loadPayload(this.state.profile ?? profile) })],
    ];
    try {
      for (const [command, args] of steps) {
        await this.call(command, args());
        if (epoch !== this.epoch) return;
      }
      this.update({ playing: true, busy: null });
    } catch (error) {
      if (epoch === this.epoch) this.update({ busy: null, failure: refusalText(error) });
    }
  }

  // Every step runs even when one before it fails; all failures are shown together.
  async stop(): Promise<void> {
    if (!canStop(this.state)) return;
    this.epoch += 1;
    this.update({ busy: "stop", failure: null });
    const failures: string[] = [];
    for (const command of ["runtime_engine_stop", "mapping_window_close", "hid_session_stop"]) {
      try {
        await this.call(command, {});
      } catch (error) {
        failures.push(refusalText(error));
      }
    }
    this.update({
      session: false,
      playing: false,
      busy: null,
      bridgePort: null,
      failure: failures.length ? failures.join("; ") : null,
    });
  }

  // The desktop side stops the HID session itself when the mapping window goes away; a window
  // closed by Stop is already accounted for.
  async mappingWindowDestroyed(): Promise<void> {
    if (!this.state.session || this.state.busy === "stop") return;
    this.epoch += 1;
    this.update({ busy: "stop" });
    await this.call("runtime_engine_stop", {}).catch(() => {});
    this.update({ session: false, playing: false, busy: null, bridgePort: null, failure: null });
  }

  // Forgets the sequences in flight when the window's interface goes away.
  dispose(): void {
    this.epoch += 1;
    this.choices += 1;
    this.waiters = [];
  }

  // The native decoder has the last word on a profile: a load answers its refusal, also while
  // no engine runs, when a payload it accepts is answered "engine_not_running" instead. A
  // running engine takes the accepted profile at once.
  private async judgeProfile(file: ProfileFile): Promise<ProfileReading> {
    const limit = file.size === undefined ? null : sizeLimit(file.size);
    if (limit !== null) return { reason: { kind: "limit", limit } };
    let text: string;
    try {
      text = await file.text();
    } catch (error) {
      return refusedWith(error);
    }
    const reading = readProfile(text, file.name);
    if (!("profile" in reading)) return reading;
    const payload = loadPayload(reading.profile);
    try {
      await this.call("runtime_engine_load", { payload });
    } catch (error) {
      const code = readError(error).code;
      if (code.startsWith(kBadPayload)) {
        const message = code.slice(kBadPayload.length);
        return { reason: { kind: "payload", message, place: locatePayloadFault(payload, message) } };
      }
      if (code !== "engine_not_running") return refusedWith(error);
    }
    return reading;
  }

  // The mapping window is told which profile and phone it stands for: the phone behind the bridge
  // on a bridge session.
  private handOver(profile: LoadedProfile): void {
    const port = this.state.bridgePort;
    const phone = port !== null ? i18next.t("play:bridgePhone", { port }) : phoneShown(this.state, this.phones)?.name;
    publishMappingHandover(loadPayload(profile), phone ?? null);
  }

  private accessoryPhoneAfter(snapshotsBefore: number, listedBefore: ReadonlySet<string>): Promise<string> {
    // The snapshot naming the re-enumerated phone may have come in while the activation ran.
    const listed = this.snapshots > snapshotsBefore ? newAccessoryPhone(this.phones, listedBefore) : undefined;
    if (listed !== undefined) return Promise.resolve(listed);
    return new Promise((resolve) => this.waiters.push({ listedBefore, resolve }));
  }
}
