// The main frame's background choice of the road to the phone: lists the serial ports, chooses
// the connection method and the bridge's port, probes the bridge and writes it all into the
// connection store. One round runs at a time; a change during a round asks for one more.
import { createContext, useContext, useEffect, useState } from "react";
import { invoke, listen } from "../ipc/bridge";
import type { DeviceSnapshot } from "../providers";
import { connectionStore, type ConnectionMethod, type ConnectionState, type Esp32Probe, type SerialPortRow } from "../base/connectionStore";
import { chooseConnection, type Choice } from "./connectionChoice";
import { applyFlashEvent, flashStore, isFlashing, kFirmwareFlashEvent, type FirmwareFlashEvent } from "./flashStore";
import { readError } from "../base/errors";
import type { SharedStore } from "../base/store";

export type Call = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

type ConnectionStore = Pick<SharedStore<ConnectionState>, "getState" | "set">;

export interface DevicesPresent {
  phones: number;
  bridges: number;
}

// The probe of a port that has left the listing since it was probed.
export const kNotListed = "not_listed";

// A bridge's USB device can be listed before the system has made its serial port: the listing is
// asked again this often, this many times, until the port is there.
export const kPortLateRetryMs = 1000;
export const kPortLateRetries = 5;

// Calls `then` after `ms`; tests hand in their own.
export type Later = (ms: number, then: () => void) => void;
const kLater: Later = (ms, then) => {
  setTimeout(then, ms);
};

const text = (value: unknown): string | null => (typeof value === "string" ? value : null);
const count = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

function probeOf(port: string, answer: unknown): Esp32Probe {
  const value = (answer ?? {}) as Record<string, unknown>;
  const name = value.fwName as { mfr?: unknown; prod?: unknown } | null | undefined;
  return {
    status: text(value.status) ?? "unknown",
    port,
    profile: text(value.profile),
    boardId: text(value.boardId),
    fwName: name && typeof name === "object" ? { mfr: text(name.mfr) ?? "", prod: text(name.prod) ?? "" } : null,
    fwVersion: text(value.fwVersion),
    fwProto: count(value.fwProto),
    expectedProto: count(value.expectedProto),
    desktopOutdated: value.desktopOutdated === true,
    supportsAppLink: value.supportsAppLink === true,
  };
}

function refusedProbe(port: string, code: string): Esp32Probe {
  return { status: "error", error: code, port, profile: null, boardId: null };
}

function rowOf(raw: unknown): SerialPortRow | null {
  const value = (raw ?? {}) as Record<string, unknown>;
  const port = text(value.port);
  if (port === null || port === "") return null;
  return {
    port,
    vid: count(value.vid),
    pid: count(value.pid),
    product: text(value.product),
    manufacturer: text(value.manufacturer),
    chip: text(value.chip),
    recognized: value.recognized === true,
  };
}

export class AutoSelectConnection {
  private devices: DevicesPresent = { phones: 0, bridges: 0 };
  // the last probe of each listed port; a port that leaves the listing is probed again on return
  private readonly probes = new Map<string, Esp32Probe>();
  private pending = false;
  private forced = false;
  private stopped = false;
  private flashing = false;
  private idle: Promise<void> = Promise.resolve();
  private running = false;
  private lateRetries = 0;

  constructor(
    private readonly store: ConnectionStore = connectionStore,
    private readonly call: Call = invoke,
    private readonly later: Later = kLater,
  ) {}

  update(devices: DevicesPresent): void {
    this.devices = devices;
    this.lateRetries = 0;
    this.schedule();
  }

  setMethod(method: ConnectionMethod): void {
    this.store.set({ method });
    this.schedule();
  }

  // null gives the choice back to the automatic one.
  choosePort(port: string | null): void {
    this.store.set({ chosenPort: port });
    this.schedule();
  }

  // Probes the port in use again, e.g. after a flash or a change of the board's settings.
  reprobe(): void {
    this.forced = true;
    this.schedule();
  }

  // While a flash holds the port nothing probes it; its end probes again.
  setFlashing(on: boolean): void {
    const was = this.flashing;
    this.flashing = on;
    if (was && !on) this.reprobe();
  }

  stop(): void {
    this.stopped = true;
  }

  // Settles once no round runs or is asked for.
  whenIdle(): Promise<void> {
    return this.idle;
  }

  private schedule(): void {
    if (this.stopped) return;
    this.pending = true;
    if (!this.running) this.idle = this.loop();
  }

  private async loop(): Promise<void> {
    this.running = true;
    try {
      while (this.pending && !this.stopped) {
        this.pending = false;
        const forced = this.forced;
        this.forced = false;
        this.store.set({ busy: true });
        await this.round(forced);
      }
    } finally {
      this.running = false;
      if (!this.stopped) this.store.set({ busy: false });
    }
  }

  private async listPorts(): Promise<SerialPortRow[]> {
    try {
      const rows = await this.call<unknown>("hid_serial_ports_detail");
      if (Array.isArray(rows)) return rows.map(rowOf).filter((row): row is SerialPortRow => row !== null);
    } catch {
      // a desktop without the detailed listing: names only
    }
    try {
      const names = await this.call<unknown>("hid_serial_ports");
      if (!Array.isArray(names)) return [];
      return names.map((port) => rowOf({ port })).filter((row): row is SerialPortRow => row !== null);
    } catch {
      return [];
    }
  }

  private async probe(port: string): Promise<Esp32Probe> {
    try {
      return probeOf(port, await this.call<unknown>("esp32_probe", { port }));
    } catch (error) {
      return refusedProbe(port, readError(error).code);
    }
  }

  private choose(ports: SerialPortRow[]): Choice {
    const state = this.store.getState();
    const answered = new Set([...this.probes].filter(([, probe]) => probe.status === "ready").map(([port]) => port));
    return chooseConnection({
      method: state.method,
      chosenPort: state.chosenPort,
      phones: this.devices.phones,
      bridges: this.devices.bridges,
      ports,
      current: { effectiveMethod: state.effectiveMethod, serialPort: state.serialPort },
      answered,
    });
  }

  private publish(choice: Choice, ports: SerialPortRow[]): void {
    const last = this.store.getState().esp32Probe;
    const listed = new Set(ports.map((row) => row.port));
    let esp32Probe = (choice.serialPort !== null ? this.probes.get(choice.serialPort) : undefined) ?? last;
    if (esp32Probe && esp32Probe.port !== null && !listed.has(esp32Probe.port)) {
      esp32Probe = refusedProbe(esp32Probe.port, kNotListed);
    }
    const ready = esp32Probe?.status === "ready" && esp32Probe.port === choice.serialPort;
    const targetOs = choice.effectiveMethod === "aoa" ? "android" : ready ? (esp32Probe?.profile === "ios" ? "ios" : "android") : null;
    this.store.set({
      effectiveMethod: choice.effectiveMethod,
      serialPort: choice.serialPort,
      serialPorts: ports,
      targetOs,
      esp32Probe: esp32Probe ?? null,
    });
  }

  private async round(forced: boolean): Promise<void> {
    const ports = await this.listPorts();
    if (this.stopped) return;
    const listed = new Set(ports.map((row) => row.port));
    for (const port of [...this.probes.keys()]) if (!listed.has(port)) this.probes.delete(port);
    let choice = this.choose(ports);
    if (this.devices.bridges > 0 && choice.candidates.length === 0 && this.lateRetries < kPortLateRetries) {
      this.lateRetries++;
      this.later(kPortLateRetryMs, () => this.schedule());
    }
    if (forced && choice.serialPort !== null) this.probes.delete(choice.serialPort);
    this.publish(choice, ports);
    if (choice.effectiveMethod !== "esp32" || this.flashing || isFlashing(flashStore.getState())) return;

    // The port in use first; while it does not answer, the other bridge ports, each once.
    const byHand = this.store.getState().chosenPort !== null;
    const order = [choice.serialPort, ...(byHand ? [] : choice.candidates)].filter(
      (port, index, all): port is string => port !== null && all.indexOf(port) === index,
    );
    for (const port of order) {
      if (!this.probes.has(port)) {
        const answer = await this.probe(port);
        if (this.stopped) return;
        this.probes.set(port, answer);
      }
      if (this.probes.get(port)?.status === "ready") break;
    }
    choice = this.choose(ports);
    this.publish(choice, ports);
  }
}

// What the USB screen asks of the mounted choice; without one (a screen alone in a test) the
// store is written directly.
export interface ConnectionControl {
  setMethod(method: ConnectionMethod): void;
  choosePort(port: string | null): void;
  reprobe(): void;
  setFlashing(on: boolean): void;
}

const kStoreOnly: ConnectionControl = {
  setMethod: (method) => connectionStore.set({ method }),
  choosePort: (port) => connectionStore.set({ chosenPort: port }),
  reprobe: () => {},
  setFlashing: () => {},
};

export const ConnectionControlContext = createContext<ConnectionControl>(kStoreOnly);

export function useConnectionControl(): ConnectionControl {
  return useContext(ConnectionControlContext);
}

// A key that changes when phones or bridges come or go.
function presenceKey(devices: DeviceSnapshot): string {
  return JSON.stringify([devices.phones.map((p) => p.platformId), devices.bridges]);
}

// Mounted by the main frame: runs the choice on every change of the devices present and follows
// the firmware flash's events, probing again once a flash is done.
export function useAutoSelectConnection(devices: DeviceSnapshot): ConnectionControl {
  const [runner, setRunner] = useState<AutoSelectConnection | null>(null);
  useEffect(() => {
    const made = new AutoSelectConnection();
    setRunner(made);
    let live = true;
    let unlisten: (() => void) | undefined;
    listen<FirmwareFlashEvent>(kFirmwareFlashEvent, (event) => {
      if (!live) return;
      const next = applyFlashEvent(flashStore.getState(), event.payload);
      flashStore.set(next);
      made.setFlashing(isFlashing(next));
    }).then(
      (stop) => (live ? (unlisten = stop) : stop()),
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
      made.stop();
    };
  }, []);
  const key = presenceKey(devices);
  const phones = devices.phones.length;
  const bridges = devices.bridges.length;
  // the key says who the devices are, the counts how many
  useEffect(() => {
    runner?.update({ phones, bridges });
  }, [runner, key, phones, bridges]);
  return runner ?? kStoreOnly;
}
