// The bridge commands of the bridge double for the Diagnostics bridge cards and the Phone App
// page's iOS variant. Without a bridge the serial link answers its no-link status and the board
// cannot be opened. A page whose set-up script sets window.__VOKTA_E2E_BRIDGE__ to "ios" before
// the double's script has a DI Dozavo on a CH340 adapter instead, running its iPhone and iPad
// profile, with no phone on a cable: its port is listed, it probes "ready", its link is open with
// the load clamp engaged, and the iOS check and the upload code answer with QR codes.
import { qrSvg } from "./cursorLinkDouble";
import statuses from "./fixtures/serial-status.json";

type Args = Record<string, unknown>;

declare global {
  interface Window {
    __VOKTA_E2E_BRIDGE__?: string;
  }
}

const kPort = "/dev/ttyUSB0";
const kBoardId = "A0B1C2D3E4F5";
const kHost = "http://192.168.1.23:8421";

function bridgePresent(): Record<string, (args: Args) => unknown> {
  let profile = "ios";
  let name = { mfr: "Merzo", prod: "DI Dozavo" };
  const board = () => ({
    status: "ready",
    fwProto: 5,
    expectedProto: 5,
    desktopOutdated: false,
    boardId: kBoardId,
    fwName: name,
    fwVersion: "2.3.0",
    supportsAppLink: true,
    profile,
  });
  return {
    device_snapshot: () => ({
      state: "disconnected",
      phones: [],
      bridges: [{ platformId: "usb:1-4", vid: 0x1a86, pid: 0x7523, name: "USB Serial", role: "serial_uart", serialDriverOk: true }],
      others: [],
      primaryPlatformId: null,
      deviceCount: 1,
      phoneCount: 0,
    }),
    hid_serial_ports: () => [kPort],
    hid_serial_ports_detail: () => [
      { port: kPort, vid: 0x1a86, pid: 0x7523, product: "USB Serial", manufacturer: "QinHeng Electronics", chip: "CH340", recognized: true },
    ],
    esp32_probe: () => board(),
    esp32_get_profile: () => profile,
    esp32_set_profile: (args) => {
      profile = String(args.profile);
      return { boardId: kBoardId, fwName: name, hidReady: true, sessionWasRunning: false };
    },
    esp32_get_name: () => name,
    esp32_set_name: (args) => {
      name = { mfr: String(args.mfr), prod: String(args.prod) };
      return { boardId: kBoardId, fwName: name, hidReady: false, sessionWasRunning: false };
    },
    esp32_serial_diagnostics: () => statuses.clamped,
  };
}

export function bridgeScreensCommands(): Record<string, (args: Args) => unknown> {
  let iosChecks = 0;
  let uploads = 0;
  const noBoard = () => {
    throw "serial_open_failed: no bridge link on that port";
  };
  return {
    esp32_serial_diagnostics: () => statuses.noLink,
    esp32_set_load_clamp: () => null,
    esp32_set_write_window_log: () => null,
    runtime_engine_finger_drops: () => 3,
    esp32_get_profile: noBoard,
    esp32_get_name: noBoard,
    lan_ios_check_start: () => {
      iosChecks += 1;
      const token = `5f1c0d2e9a8b47c6b3d2e1f0a9b8c7d${iosChecks}`;
      const url = `${kHost}/ios-check?t=${token}`;
      return {
        url,
        bookmarkUrl: `${kHost}/`,
        host: "192.168.1.23",
        port: 8421,
        token,
        qrSvg: qrSvg(url),
        expiresInSeconds: 7200,
        reachable: true,
        generation: 1,
        interfaceId: "eth0",
      };
    },
    lan_ios_check_stop: () => null,
    lan_upload_start: () => {
      uploads += 1;
      const token = `0b7e3a9c4d2f48e1a6c5b4d3e2f1a0b${uploads}`;
      const url = `${kHost}/?t=${token}`;
      return {
        url,
        bookmarkUrl: `${kHost}/`,
        host: "192.168.1.23",
        port: 8421,
        token,
        qrSvg: qrSvg(url),
        expiresInSeconds: 900,
        reachable: true,
        generation: 1,
        interfaceId: "eth0",
      };
    },
    lan_upload_stop: () => null,
    ...(window.__VOKTA_E2E_BRIDGE__ === "ios" ? bridgePresent() : {}),
  };
}
