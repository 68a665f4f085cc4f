// The bridge board as the Diagnostics cards address it: the serial port the app has chosen for
// it, and the sentences for what a name or profile change answers.
import { isRecord } from "../base/records";
import { i18next } from "../i18n";
import { connectionStore, useConnection, type ConnectionState } from "../base/connectionStore";
import { errorCodeOr, refusalText } from "../base/errors";

// The chosen port, else the port of the last probe; none while no bridge has been found.
export function bridgePortOf(state: Pick<ConnectionState, "serialPort" | "esp32Probe">): string | null {
  if (state.serialPort) return state.serialPort;
  return state.esp32Probe?.port ? state.esp32Probe.port : null;
}

export function useBridgePort(): string | null {
  return bridgePortOf(useConnection());
}

// The profile the bridge on `port` now runs becomes the probe's, so that the screens that read
// the probe (upload hint, platform preset, Phone App page) follow a change made here.
export function noteBridgeProfile(port: string, profile: string | null): void {
  const probe = connectionStore.getState().esp32Probe;
  if (probe === null || probe.port !== port || probe.profile === profile) return;
  connectionStore.set({ esp32Probe: { ...probe, profile } });
}

export interface BridgeName {
  mfr: string;
  prod: string;
}

export interface BridgeChangeResult {
  boardId?: string;
  fwName?: BridgeName | null;
  hidReady?: boolean;
  sessionWasRunning?: boolean;
}

export function readBridgeName(value: unknown): BridgeName | null {
  return isRecord(value) && typeof value.mfr === "string" && typeof value.prod === "string" ? { mfr: value.mfr, prod: value.prod } : null;
}

// A name as the phone shows it: the manufacturer and the product, either of which may be empty.
export function shownName(name: BridgeName): string {
  return [name.mfr, name.prod].filter((part) => part !== "").join(" ");
}

// A reading command fails with a plain text; anything else is shown by its JSON form.
export function readFailureText(error: unknown): string {
  return refusalText(error);
}

// One sentence of a change's outcome as a text key with its values, turned into text when shown so
// that it follows the interface's language. `whatKey` names a text key whose text is the `what`.
export interface OutcomeLine {
  key: string;
  params?: Record<string, string>;
  whatKey?: string;
}

// The setting a change asked for: a text key of its own (a platform), or plain text (a name).
export type Wanted = { key: string } | { text: string };

// The sentences for a failed change: its code's own sentence (or a general one naming the code),
// what the bridge came back as when it could be read, and a stopped mapping session.
export function changeFailureLines(error: unknown): OutcomeLine[] {
  const record = isRecord(error) ? error : {};
  const code = errorCodeOr(error, "");
  const key = `bridgeChange.errors.${code}`;
  const lines: OutcomeLine[] = [
    code !== "" && i18next.exists(`diagnostics:${key}`) ? { key } : { key: "bridgeChange.failed", params: { code: code || "unknown" } },
  ];
  const name = readBridgeName(record.actualName);
  if (name !== null) lines.push({ key: "bridgeChange.cameBackNamed", params: { name: shownName(name) } });
  if (typeof record.actualBoardId === "string" && record.actualBoardId !== "") {
    lines.push({ key: "bridgeChange.cameBackBoard", params: { board: record.actualBoardId } });
  }
  if (record.sessionWasRunning === true) lines.push({ key: "bridgeChange.sessionStopped" });
  return lines;
}

// The sentences for a change that went through: the bridge back and whether the phone sees it.
export function changeDoneLines(result: BridgeChangeResult, wanted: Wanted): OutcomeLine[] {
  const key = result.hidReady === true ? "bridgeChange.doneReady" : "bridgeChange.doneWaiting";
  const lines: OutcomeLine[] = ["key" in wanted ? { key, whatKey: wanted.key } : { key, params: { what: wanted.text } }];
  if (result.sessionWasRunning === true) lines.push({ key: "bridgeChange.sessionStopped" });
  return lines;
}
