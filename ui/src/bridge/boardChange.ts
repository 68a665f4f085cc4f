// The two settings the bridge keeps itself, its USB name and its profile: reading them from the
// board, and what a change of either answers as sentence lines ("bridge" texts, turned into text
// when shown so that they follow the interface's language).
import { invoke } from "../ipc/bridge";
import { readError } from "../base/errors";
import { isRecord } from "../base/records";
import { failureLine } from "./bridgeTexts";

export interface BridgeName {
  mfr: string;
  prod: string;
}

export const kProfiles = ["android", "ios"] as const;
export type Profile = (typeof kProfiles)[number];

export interface SettingValues {
  name: BridgeName;
  profile: Profile;
}
export type Setting = keyof SettingValues;

export function readBridgeName(value: unknown): BridgeName | null {
  return isRecord(value) && typeof value.mfr === "string" && typeof value.prod === "string" ? { mfr: value.mfr, prod: value.prod } : null;
}

export function readProfile(value: unknown): Profile | null {
  return value === "android" || value === "ios" ? value : null;
}

// A name as the phone shows it: the manufacturer and the product, either of which may be empty.
export function shownName(name: BridgeName): string {
  return [name.mfr, name.prod].filter((part) => part !== "").join(" ");
}

const kReads: { [S in Setting]: { command: string; parse: (answer: unknown) => SettingValues[S] | null } } = {
  name: { command: "esp32_get_name", parse: readBridgeName },
  profile: { command: "esp32_get_profile", parse: readProfile },
};

// The setting as the board on `port` reports it, null for an answer that names none; rejects as
// the command does.
export async function readSetting<S extends Setting>(port: string, setting: S): Promise<SettingValues[S] | null> {
  const { command, parse } = kReads[setting];
  return parse(await invoke<unknown>(command, { port }));
}

export const kChangeCommands: Record<Setting, string> = { name: "esp32_set_name", profile: "esp32_set_profile" };

export interface BridgeChangeResult {
  boardId?: string;
  fwName?: BridgeName | null;
  hidReady?: boolean;
  sessionWasRunning?: boolean;
}

// One sentence of a change's outcome as a "bridge" text key with its values. `whatKey` names a
// text key whose text is the `what`.
export interface OutcomeLine {
  key: string;
  params?: Record<string, string>;
  whatKey?: string;
}

export interface ChangeOutcome {
  of: Setting;
  ok: boolean;
  lines: OutcomeLine[];
}

// The setting a change asked for: a text key of its own (a profile), or plain text (a name).
export type Wanted = { key: string } | { text: string };

// The sentences for a failed change: why (the code's own sentence, else the port's open failure it
// names, else the general one naming the code), what the bridge came back as when it could be read, and
// a stopped mapping session.
export function changeFailureLines(error: unknown): OutcomeLine[] {
  const record = isRecord(error) ? error : {};
  const lines: OutcomeLine[] = [failureLine("change", readError(error).code)];
  const name = readBridgeName(record.actualName);
  if (name !== null) lines.push({ key: "change.cameBackNamed", params: { name: shownName(name) } });
  if (typeof record.actualBoardId === "string" && record.actualBoardId !== "") {
    lines.push({ key: "change.cameBackBoard", params: { board: record.actualBoardId } });
  }
  if (record.sessionWasRunning === true) lines.push({ key: "change.sessionStopped" });
  return lines;
}

// The sentences for a change that went through: the bridge back and whether the phone sees it.
export function changeDoneLines(result: BridgeChangeResult, wanted: Wanted): OutcomeLine[] {
  const key = result.hidReady === true ? "change.doneReady" : "change.doneWaiting";
  const lines: OutcomeLine[] = ["key" in wanted ? { key, whatKey: wanted.key } : { key, params: { what: wanted.text } }];
  if (result.sessionWasRunning === true) lines.push({ key: "change.sessionStopped" });
  return lines;
}
