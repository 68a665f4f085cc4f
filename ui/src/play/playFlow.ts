// The road from a listed phone to a running game: accessory activation, the HID session, the
// mapping window with the native engine and its profile, and the way back. Kept apart from the
// view so the order of the commands and their arguments can be checked without rendering.
import type { PhoneInfo } from "../providers/DeviceProvider";

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export const kMappingWindowEvent = "vokta://mapping-window";
export const kMappingWindowSize = { width: 960, height: 568 };
const kSessionDevices = ["keyboard", "mouse", "touch"];
const kAccessoryVid = 0x18d1;
const kAccessoryPids = { first: 0x2d00, last: 0x2d05 };

export interface LoadedProfile {
  name: string | null; // null: the document has no usable name
  document: Record<string, unknown>;
}

export type Busy = "start" | "play" | "stop" | null;

export interface PlayState {
  session: boolean;
  playing: boolean;
  busy: Busy;
  failure: string | null;
  profile: LoadedProfile | null;
  profileRefused: boolean;
}

export type PlayStatus = { kind: "idle" | "session" | "playing" } | { kind: "error"; code: string };

export const kInitialPlayState: PlayState = {
  session: false,
  playing: false,
  busy: null,
  failure: null,
  profile: null,
  profileRefused: false,
};

export function isAccessoryMode(phone: Pick<PhoneInfo, "vid" | "pid">): boolean {
  return phone.vid === kAccessoryVid && phone.pid >= kAccessoryPids.first && phone.pid <= kAccessoryPids.last;
}

// The text a refused command is shown by: the value itself, or an object's kind, code or message.
export function errorCode(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === "object") {
    const record = error as Record<string, unknown>;
    for (const key of ["kind", "code", "message"]) {
      if (typeof record[key] === "string") return record[key] as string;
    }
  }
  return JSON.stringify(error) ?? String(error);
}

// A JSON object with a "scenes" array; anything else is no mapping profile.
export function readProfile(text: string): LoadedProfile | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return null;
  const document = parsed as Record<string, unknown>;
  if (!Array.isArray(document.scenes)) return null;
  const name = typeof document.name === "string" && document.name.trim() !== "" ? document.name : null;
  return { name, document };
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

export function canStart(state: PlayState, phones: readonly PhoneInfo[]): boolean {
  return phones.length > 0 && !state.session && state.busy === null;
}

export function canPlay(state: PlayState): boolean {
  return state.session && state.profile !== null && state.busy === null;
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

function firstAccessoryPhone(phones: readonly PhoneInfo[]): string | undefined {
  return phones.find(isAccessoryMode)?.platformId;
}

export class PlayFlow {
  private state: PlayState = kInitialPlayState;
  private readonly listeners = new Set<() => void>();
  private phones: readonly PhoneInfo[] = [];
  private snapshots = 0;
  private waiters: Array<(platformId: string) => void> = [];
  // Bumped whenever the session ends, so that a sequence still in flight stops at its next step.
  private epoch = 0;

  constructor(private readonly call: Invoke) {}

  readonly getState = (): PlayState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  noteDevices(phones: readonly PhoneInfo[]): void {
    this.phones = phones;
    this.snapshots += 1;
    const accessory = firstAccessoryPhone(phones);
    if (accessory === undefined) return;
    const waiting = this.waiters;
    this.waiters = [];
    for (const resolve of waiting) resolve(accessory);
  }

  chooseProfile(text: string): void {
    const profile = readProfile(text);
    this.update({ profile, profileRefused: profile === null });
  }

  async startSession(): Promise<void> {
    const phone = this.phones[0];
    if (!phone || !canStart(this.state, this.phones)) return;
    const epoch = this.epoch;
    this.update({ busy: "start", failure: null });
    try {
      let deviceSelector = phone.platformId;
      if (!isAccessoryMode(phone)) {
        const before = this.snapshots;
        const answer = await this.call("activate_aoa", { args: { platformId: phone.platformId } });
        deviceSelector = accessoryIdOf(answer) ?? (await this.accessoryPhoneAfter(before));
      }
      if (epoch !== this.epoch) return;
      await this.call("hid_session_start", {
        args: { deviceSelector, devices: kSessionDevices, transport: { kind: "aoa" } },
      });
      if (epoch !== this.epoch) return;
      this.update({ session: true, playing: false, busy: null });
    } catch (error) {
      if (epoch === this.epoch) this.update({ busy: null, failure: errorCode(error) });
    }
  }

  async play(): Promise<void> {
    const profile = this.state.profile;
    if (!profile || !canPlay(this.state)) return;
    const epoch = this.epoch;
    this.update({ busy: "play", failure: null });
    const steps: Array<[string, Record<string, unknown>]> = [
      ["mapping_window_open", { args: kMappingWindowSize }],
      ["runtime_engine_start", { inputPath: "native" }],
      ["runtime_engine_load", { payload: loadPayload(profile) }],
    ];
    try {
      for (const [command, args] of steps) {
        await this.call(command, args);
        if (epoch !== this.epoch) return;
      }
      this.update({ playing: true, busy: null });
    } catch (error) {
      if (epoch === this.epoch) this.update({ busy: null, failure: errorCode(error) });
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
        failures.push(errorCode(error));
      }
    }
    this.update({ session: false, playing: false, busy: null, failure: failures.length ? failures.join("; ") : null });
  }

  // The desktop side stops the HID session itself when the mapping window goes away; a window
  // closed by Stop is already accounted for.
  async mappingWindowDestroyed(): Promise<void> {
    if (!this.state.session || this.state.busy === "stop") return;
    this.epoch += 1;
    this.update({ busy: "stop" });
    await this.call("runtime_engine_stop", {}).catch(() => {});
    this.update({ session: false, playing: false, busy: null, failure: null });
  }

  // Forgets the sequences in flight when the window's interface goes away.
  dispose(): void {
    this.epoch += 1;
    this.waiters = [];
  }

  private accessoryPhoneAfter(snapshotsBefore: number): Promise<string> {
    // The snapshot naming the re-enumerated phone may have come in while the activation ran.
    const listed = this.snapshots > snapshotsBefore ? firstAccessoryPhone(this.phones) : undefined;
    if (listed !== undefined) return Promise.resolve(listed);
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  private update(change: Partial<PlayState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}
