// The cursor-link, LAN and self-test commands of the bridge double, answering from recorded
// payloads. The flows steer it through window.__VOKTA_CURSOR_LINK__ (the phone's link, the bridge
// route, the advertised network) and read back which offers and sessions were started and stopped.
import qrcode from "qrcode-generator";
import answers from "./fixtures/cursor-link-answers.json";

type Args = Record<string, unknown>;

export interface CursorLinkControl {
  status: Record<string, unknown>;
  trusted: Record<string, unknown> | null;
  route: Record<string, unknown>;
  selected: number;
  generation: number;
  display: Record<string, unknown> | null;
  rawSession: string | null;
  orientation: string;
  sweepId: string | null;
  started: string[];
  stopped: string[];
  sessions: number;
}

declare global {
  interface Window {
    __VOKTA_CURSOR_LINK__?: CursorLinkControl;
  }
}

export function qrSvg(text: string): string {
  const code = qrcode(0, "M");
  code.addData(text);
  code.make();
  return code.createSvgTag({ cellSize: 4, margin: 4, scalable: true });
}

export function cursorLinkCommands(fire: (event: string, payload: unknown) => void): Record<string, (args: Args) => unknown> {
  const control: CursorLinkControl = {
    status: answers.status.offline,
    trusted: null,
    route: answers.route.closed,
    selected: 0,
    generation: 1,
    display: null,
    rawSession: null,
    orientation: "portrait",
    sweepId: null,
    started: [],
    stopped: [],
    sessions: 0,
  };
  Object.defineProperty(window, "__VOKTA_CURSOR_LINK__", { value: control, configurable: false });
  const candidate = () => answers.lanCandidates[control.selected];
  const rawStatus = () => ({
    active: control.rawSession !== null,
    sessionId: control.rawSession,
    orientation: control.rawSession !== null ? control.orientation : null,
    logPath: control.rawSession !== null ? `/home/user/.local/share/vokta/ruzadi-raw-test-logs/ruzadi-raw-test-${control.rawSession}.log` : null,
  });

  return {
    cursor_link_start: () => {
      const token = `${(control.started.length + 1).toString(16).padStart(8, "0")}4f1a4b2c8d3e9f00aa11bb22`;
      control.started.push(token);
      const host = candidate().ipv4;
      const payload = `{"v":1,"host":"${host}","port":8422,"token":"${token}"}`;
      return { host, port: 8422, token, payload, qrSvg: qrSvg(payload), manualCode: "K7QX3M", expiresInSeconds: 900, reachable: true };
    },
    cursor_link_stop: (args) => {
      control.stopped.push(String(args.token));
      return null;
    },
    cursor_link_status: () => control.status,
    cursor_link_trusted: () => control.trusted,
    cursor_link_capabilities: () => answers.capabilities,
    cursor_link_unpair: () => {
      control.trusted = null;
      control.status = { phase: "offline" };
      fire("vokta://cursor-link", { phase: "offline" });
      return null;
    },
    esp32_route_status: () => control.route,
    esp32_route_retry_now: () => null,
    lan_network_candidates: () => ({
      generation: control.generation,
      selectedInterfaceId: candidate().interfaceId,
      selectionReason: "auto",
      requiresConfirmation: false,
      candidates: answers.lanCandidates,
    }),
    firewall_preflight: () => ({ generation: control.generation, inspectionFingerprint: "sha256:" + "0".repeat(64), ...answers.firewall }),
    lan_app_install_info: () => {
      const url = `http://${candidate().ipv4}:8423/app/vokta.apk`;
      return {
        url,
        host: candidate().ipv4,
        port: 8423,
        qrSvg: qrSvg(url),
        version: "2.4.0",
        available: true,
        reachable: true,
        generation: control.generation,
        interfaceId: candidate().interfaceId,
      };
    },
    server_app_install_info: () => ({ ...answers.serverInstall, qrSvg: qrSvg(answers.serverInstall.url) }),
    cursor_link_display_state: () => control.display,
    hid_session_start: () => ({ stream: { url: "ws://127.0.0.1:0/hid", token: "h" } }),
    hid_session_stop: () => null,
    cursor_link_raw_test_begin: () => {
      control.sessions += 1;
      control.rawSession = `5f0c2a1e${control.sessions.toString().padStart(24, "0")}`;
      control.orientation = "portrait";
      return rawStatus();
    },
    cursor_link_raw_test_end: () => {
      control.rawSession = null;
      return null;
    },
    cursor_link_raw_test_status: () => rawStatus(),
    cursor_link_raw_test_set_orientation: (args) => {
      if (control.rawSession === null) throw "raw_test_not_active";
      control.orientation = String(args.target);
      return null;
    },
    cursor_link_raw_test_tap: () => {
      if (control.rawSession === null) throw "raw_test_not_active";
      return null;
    },
    cursor_link_raw_test_sweep: () => {
      if (control.rawSession === null) throw "raw_test_not_active";
      control.sweepId = "a3c9e2d04b1f4e6a9d7c5b3a1f0e2d4c";
      return { sweepId: control.sweepId };
    },
    // like the native sweep: a cancel ends the run, which reports an incomplete verdict
    cursor_link_raw_test_sweep_cancel: (args) => {
      if (args.sweepId !== control.sweepId) throw "sweep_id_mismatch";
      const sweepId = control.sweepId;
      control.sweepId = null;
      control.rawSession = null;
      fire("vokta://mapping-self-test-done", { sweepId, ...answers.sweepCancelled });
      return null;
    },
  };
}
