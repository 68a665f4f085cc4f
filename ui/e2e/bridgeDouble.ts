// The bridge commands of the double for one scenario: a CH340 adapter on /dev/ttyUSB0 beside the
// machine's own UART, a board that answers the probe, keeps its name and profile, and a flash
// whose events the page releases one at a time with __VOKTA_FLASH_NEXT__.
type Args = Record<string, unknown>;

export interface BridgeScenario {
  profile?: "android" | "ios";
  bundle?: "complete" | "incomplete";
}

declare global {
  interface Window {
    __VOKTA_FLASH_NEXT__?: () => string | null;
  }
}

export const kBridgePort = "/dev/ttyUSB0";

const kFlashEvents = [
  { kind: "progress", line: "", success: false, phase: "writing", progress: 0.1, etaMs: 8100 },
  { kind: "log", line: "Chip type:         esp32s3 (revision v0.2)", success: false, phase: "", progress: 0, etaMs: 0 },
  { kind: "progress", line: "", success: false, phase: "writing", progress: 0.55, etaMs: 4050 },
  { kind: "log", line: "Flashing has completed!", success: false, phase: "", progress: 0, etaMs: 0 },
  { kind: "progress", line: "", success: false, phase: "rebooting", progress: 0.8, etaMs: 2200 },
  { kind: "done", line: "", success: true, phase: "", progress: 1, etaMs: 0 },
];

export function bridgeCommands(scenario: BridgeScenario, fire: (event: string, payload: unknown) => void): Record<string, (args: Args) => unknown> {
  const board = { name: { mfr: "Vokta", prod: "DI Dozavo" }, profile: scenario.profile ?? "android", version: "1.4.2" };
  let pending: typeof kFlashEvents = [];
  window.__VOKTA_FLASH_NEXT__ = () => {
    const next = pending.shift();
    if (!next) return null;
    if (next.kind === "done") board.version = "1.5.0";
    fire("vokta://firmware-flash", next);
    return next.kind === "progress" ? next.phase : next.kind;
  };
  const incomplete = scenario.bundle === "incomplete";
  return {
    device_snapshot: () => ({
      state: "disconnected",
      phones: [],
      bridges: [{ platformId: "usb:1-4", vid: 0x1a86, pid: 0x7523, name: "USB Serial", role: "serial_uart", serialDriverOk: true }],
      others: [],
    }),
    hid_serial_ports_detail: () => [
      { port: "/dev/ttyS0", vid: null, pid: null, product: null, manufacturer: null, chip: null, recognized: false },
      { port: kBridgePort, vid: 0x1a86, pid: 0x7523, product: "USB Serial", manufacturer: "QinHeng Electronics", chip: "CH340", recognized: true },
    ],
    hid_serial_ports: () => ["/dev/ttyS0", kBridgePort],
    connection_intent_set: () => null,
    esp32_probe: (args) => {
      if (args.port !== kBridgePort)
        return {
          status: "no_handshake",
          fwProto: null,
          expectedProto: 5,
          desktopOutdated: false,
          boardId: null,
          fwName: null,
          fwVersion: null,
          supportsAppLink: false,
          profile: null,
        };
      return {
        status: "ready",
        fwProto: 5,
        expectedProto: 5,
        desktopOutdated: false,
        boardId: "24A1B2C3D4E5",
        fwName: board.name,
        fwVersion: board.version,
        supportsAppLink: true,
        profile: board.profile,
      };
    },
    esp32_get_name: () => board.name,
    esp32_get_profile: () => board.profile,
    esp32_set_profile: (args) => {
      board.profile = String(args.profile) as "android" | "ios";
      return { boardId: "24A1B2C3D4E5", fwName: { mfr: "", prod: "" }, hidReady: true, sessionWasRunning: false };
    },
    firmware_bundle_report: () =>
      incomplete
        ? { ready: false, missing: ["missing:bootloader", "missing:app"], espflashMissing: true }
        : { ready: true, missing: [], espflashMissing: false },
    firmware_bundled_version: () => (incomplete ? null : "1.5.0"),
    firmware_available: () => !incomplete,
    firmware_flash: () => {
      if (incomplete) throw "firmware_not_bundled";
      pending = [...kFlashEvents];
      return null;
    },
    ch340_driver_status: () => "absent",
    ch340_installer_available: () => false,
  };
}
