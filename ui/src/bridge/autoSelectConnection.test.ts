import { beforeEach, describe, expect, it } from "vitest";
import { kNoDevices } from "../providers";
import { statusPill } from "../frame";
import { connectionStore, type ConnectionMethod, type SerialPortRow } from "../base/connectionStore";
import { AutoSelectConnection, kPortLateRetryMs, type Call } from "./autoSelectConnection";

const row = (port: string, vid: number | null, chip: string | null, recognized: boolean): SerialPortRow => ({
  port,
  vid,
  pid: null,
  product: null,
  manufacturer: null,
  chip,
  recognized,
});
const kUart = row("/dev/ttyS0", null, null, false);
const kCh340 = row("/dev/ttyUSB0", 0x1a86, "CH340", true);
const kFtdi = row("/dev/ttyUSB1", 0x0403, "FT232R", true);
const kNative = row("/dev/ttyACM0", 0x303a, "ESP32 native USB", false);
const kOther = row("/dev/ttyUSB2", 0x067b, "unknown", false);

const ready = (profile = "android") => ({
  status: "ready",
  fwProto: 5,
  expectedProto: 5,
  desktopOutdated: false,
  boardId: "24A1B2C3D4E5",
  fwName: { mfr: "Vokta", prod: "DI Dozavo" },
  fwVersion: "1.4.2",
  supportsAppLink: true,
  profile,
});
const silent = { ...ready(), status: "no_handshake", fwProto: null, boardId: null, fwName: null, fwVersion: null, profile: null };

// A desktop whose ports and probe answers the test changes between rounds.
function desktop(ports: SerialPortRow[], answers: Record<string, unknown>) {
  const world = { ports, answers, probed: [] as string[] };
  const call: Call = async <T>(command: string, args: Record<string, unknown> = {}) => {
    if (command === "hid_serial_ports_detail") return world.ports as T;
    if (command === "esp32_probe") {
      const port = String(args.port);
      world.probed.push(port);
      const answer = world.answers[port];
      if (answer === undefined || typeof answer === "string") throw answer ?? "serial_open_failed";
      return answer as T;
    }
    throw `Command ${command} not found`;
  };
  return { world, call };
}

async function settle(runner: AutoSelectConnection) {
  // a round may ask for another; wait until none is left
  for (let i = 0; i < 5; i++) await runner.whenIdle();
}

beforeEach(() => connectionStore.reset());

describe("autoSelectConnection", () => {
  it.each([
    {
      name: "no bridge: the cable, and no port is probed",
      ports: [kUart, kOther],
      phones: 0,
      answers: {},
      method: "auto",
      expect: { effectiveMethod: "aoa", serialPort: null, probed: [], status: null, targetOs: "android" },
    },
    {
      name: "one bridge: its port, probed once",
      ports: [kUart, kCh340],
      phones: 0,
      answers: { [kCh340.port]: ready() },
      method: "auto",
      expect: { effectiveMethod: "esp32", serialPort: kCh340.port, probed: [kCh340.port], status: "ready", targetOs: "android" },
    },
    {
      name: "a bridge on the ESP32's own USB in its iPhone profile",
      ports: [kNative],
      phones: 0,
      answers: { [kNative.port]: ready("ios") },
      method: "auto",
      expect: { effectiveMethod: "esp32", serialPort: kNative.port, probed: [kNative.port], status: "ready", targetOs: "ios" },
    },
    {
      name: "two ports: the one that answers, after the first stayed silent",
      ports: [kCh340, kFtdi],
      phones: 0,
      answers: { [kCh340.port]: silent, [kFtdi.port]: ready() },
      method: "auto",
      expect: { effectiveMethod: "esp32", serialPort: kFtdi.port, probed: [kCh340.port, kFtdi.port], status: "ready", targetOs: "android" },
    },
    {
      name: "two ports, neither answers: the first stays chosen for flashing",
      ports: [kCh340, kFtdi],
      phones: 0,
      answers: { [kCh340.port]: silent, [kFtdi.port]: "serial_open_failed" },
      method: "auto",
      expect: { effectiveMethod: "esp32", serialPort: kCh340.port, probed: [kCh340.port, kFtdi.port], status: "no_handshake", targetOs: null },
    },
    {
      name: "a phone and a bridge: the phone's cable, the bridge left alone",
      ports: [kCh340],
      phones: 1,
      answers: { [kCh340.port]: ready() },
      method: "auto",
      expect: { effectiveMethod: "aoa", serialPort: kCh340.port, probed: [], status: null, targetOs: "android" },
    },
    {
      name: "a phone, but the bridge chosen by hand",
      ports: [kCh340],
      phones: 1,
      answers: { [kCh340.port]: ready() },
      method: "esp32",
      expect: { effectiveMethod: "esp32", serialPort: kCh340.port, probed: [kCh340.port], status: "ready", targetOs: "android" },
    },
  ])("$name", async ({ ports, phones, answers, method, expect: wanted }) => {
    const { world, call } = desktop(ports, answers);
    const runner = new AutoSelectConnection(connectionStore, call);
    runner.setMethod(method as ConnectionMethod);
    runner.update({ phones, bridges: 0 });
    await settle(runner);
    const state = connectionStore.getState();
    expect({
      effectiveMethod: state.effectiveMethod,
      serialPort: state.serialPort,
      probed: world.probed,
      status: state.esp32Probe?.status ?? null,
      targetOs: state.targetOs,
    }).toEqual(wanted);
    expect(state.busy).toBe(false);
    expect(state.serialPorts.map((r) => r.port)).toEqual(ports.map((r) => r.port));
  });

  it("keeps a port picked by hand, even one that is not a bridge's, and probes only it", async () => {
    const { world, call } = desktop([kCh340, kOther], { [kCh340.port]: ready(), [kOther.port]: silent });
    const runner = new AutoSelectConnection(connectionStore, call);
    runner.update({ phones: 0, bridges: 1 });
    await settle(runner);
    runner.choosePort(kOther.port);
    await settle(runner);
    expect(connectionStore.getState().serialPort).toBe(kOther.port);
    expect(connectionStore.getState().esp32Probe?.status).toBe("no_handshake");
    expect(world.probed).toEqual([kCh340.port, kOther.port]);
  });

  it("follows a bridge that stops answering and then goes away, so the title bar says it is offline", async () => {
    const { world, call } = desktop([kCh340], { [kCh340.port]: ready() });
    const runner = new AutoSelectConnection(connectionStore, call);
    const pill = () =>
      statusPill({
        connection: connectionStore.getState(),
        devices: { ...kNoDevices, bridges: world.ports.length > 0 ? [{ role: "serial_uart", serialDriverOk: true }] : [] },
        isReady: () => false,
      }).state;
    runner.update({ phones: 0, bridges: 1 });
    await settle(runner);
    expect(connectionStore.getState().esp32Probe?.status).toBe("ready");
    expect(pill()).toBe("detected");

    // the board hangs: the same port, probed again, gives no handshake
    world.answers[kCh340.port] = silent;
    runner.reprobe();
    await settle(runner);
    expect(connectionStore.getState()).toMatchObject({
      effectiveMethod: "esp32",
      serialPort: kCh340.port,
      targetOs: null,
      esp32Probe: { status: "no_handshake", port: kCh340.port },
    });

    // unplugged: the bridge stays the road, its probe names the port that went
    world.ports = [];
    runner.update({ phones: 0, bridges: 0 });
    await settle(runner);
    expect(connectionStore.getState()).toMatchObject({
      effectiveMethod: "esp32",
      serialPort: null,
      esp32Probe: { status: "error", error: "not_listed", port: kCh340.port },
    });
    expect(pill()).toBe("absent");

    // plugged in again and answering: probed once more
    world.ports = [kCh340];
    world.answers[kCh340.port] = ready();
    runner.update({ phones: 0, bridges: 1 });
    await settle(runner);
    expect(connectionStore.getState().esp32Probe?.status).toBe("ready");
    expect(world.probed).toEqual([kCh340.port, kCh340.port, kCh340.port]);
  });

  it("lists again while a listed bridge's serial port has not been made yet, a bounded number of times", async () => {
    const { world, call } = desktop([], { [kCh340.port]: ready() });
    const due: Array<() => void> = [];
    const runner = new AutoSelectConnection(connectionStore, call, (ms, then) => {
      expect(ms).toBe(kPortLateRetryMs);
      due.push(then);
    });
    runner.update({ phones: 0, bridges: 1 });
    await settle(runner);
    expect(connectionStore.getState().serialPort).toBeNull();
    expect(due).toHaveLength(1);
    world.ports = [kCh340];
    due.shift()?.();
    await settle(runner);
    expect(connectionStore.getState()).toMatchObject({ effectiveMethod: "esp32", serialPort: kCh340.port, esp32Probe: { status: "ready" } });
    expect(due).toHaveLength(0);

    // a board whose port never comes: asked again a few times, then left to the next change
    world.ports = [];
    runner.update({ phones: 0, bridges: 1 });
    for (let i = 0; i < 10; i++) {
      await settle(runner);
      due.shift()?.();
    }
    await settle(runner);
    expect(due).toHaveLength(0);
    expect(world.probed).toEqual([kCh340.port]);
  });

  it("probes nothing while a flash holds the port, and probes again when it ends", async () => {
    const { world, call } = desktop([kCh340], { [kCh340.port]: ready() });
    const runner = new AutoSelectConnection(connectionStore, call);
    runner.setFlashing(true);
    runner.update({ phones: 0, bridges: 1 });
    await settle(runner);
    expect(world.probed).toEqual([]);
    expect(connectionStore.getState().serialPort).toBe(kCh340.port);
    runner.setFlashing(false);
    await settle(runner);
    expect(world.probed).toEqual([kCh340.port]);
  });

  it("reads the names-only listing when the detailed one is refused", async () => {
    const probed: string[] = [];
    const call: Call = async <T>(command: string, args: Record<string, unknown> = {}) => {
      if (command === "hid_serial_ports") return ["/dev/ttyUSB0"] as T;
      if (command === "esp32_probe") probed.push(String(args.port));
      throw `Command ${command} not found`;
    };
    const runner = new AutoSelectConnection(connectionStore, call);
    runner.update({ phones: 0, bridges: 0 });
    await settle(runner);
    // a port without its chip is offered for a choice by hand, never taken by itself
    expect(connectionStore.getState().serialPorts.map((r) => r.port)).toEqual(["/dev/ttyUSB0"]);
    expect(connectionStore.getState().serialPort).toBeNull();
    expect(probed).toEqual([]);
  });
});
