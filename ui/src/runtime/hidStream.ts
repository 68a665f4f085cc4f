// The web app's writer of a HID session's report stream: a WebSocket to the endpoint that
// hid_session_start answered, the token as its first message, then one binary frame per report.
import { perf } from "./perfCollector";

export type HidDeviceKind = "keyboard" | "mouse" | "touch";

export interface HidStreamEndpoint {
  url: string;
  token: string;
}

export type HidStreamErrorCode = "hid_stream_connect_failed" | "hid_stream_not_connected" | "hid_stream_bad_report_len";

export class HidStreamError extends Error {
  readonly code: HidStreamErrorCode;
  constructor(code: HidStreamErrorCode) {
    super(code);
    this.name = "HidStreamError";
    this.code = code;
  }
}

export interface HidStream {
  send(kind: HidDeviceKind, report: Uint8Array | readonly number[]): void;
  close(): void;
}

const FRAME_MAGIC = 0x4b;
const FRAME_VERSION = 1;

// Frame kind and the report lengths this client sends; the ten-contact touch form is never sent.
const REPORT_FORMS: Record<HidDeviceKind, { frameKind: number; lengths: readonly number[] }> = {
  keyboard: { frameKind: 1, lengths: [8] },
  mouse: { frameKind: 2, lengths: [5, 6] },
  touch: { frameKind: 3, lengths: [11] },
};

export function buildHidStreamFrame(kind: HidDeviceKind, report: Uint8Array | readonly number[]): Uint8Array {
  const form = REPORT_FORMS[kind];
  if (!form.lengths.includes(report.length)) throw new HidStreamError("hid_stream_bad_report_len");
  const frame = new Uint8Array(4 + report.length);
  frame[0] = FRAME_MAGIC;
  frame[1] = FRAME_VERSION;
  frame[2] = form.frameKind;
  frame[3] = report.length;
  frame.set(report, 4);
  return frame;
}

type WebSocketFactory = (url: string) => WebSocket;

// Resolves once the socket is open and the token is sent; rejects with
// "hid_stream_connect_failed" when the socket fails or closes before it opens.
export function connectHidStream(endpoint: HidStreamEndpoint, createSocket: WebSocketFactory = (url) => new WebSocket(url)): Promise<HidStream> {
  return new Promise((resolve, reject) => {
    let socket: WebSocket;
    try {
      socket = createSocket(endpoint.url);
    } catch {
      reject(new HidStreamError("hid_stream_connect_failed"));
      return;
    }
    socket.binaryType = "arraybuffer";
    let opened = false;
    const failBeforeOpen = () => {
      if (!opened) reject(new HidStreamError("hid_stream_connect_failed"));
    };
    socket.addEventListener("error", failBeforeOpen);
    socket.addEventListener("close", failBeforeOpen);
    socket.addEventListener("open", () => {
      opened = true;
      socket.send(endpoint.token);
      let closing = false;
      socket.addEventListener("close", () => {
        if (!closing) perf.count("stream.close.unexpected");
      });
      resolve({
        send(kind, report) {
          if (socket.readyState !== WebSocket.OPEN) throw new HidStreamError("hid_stream_not_connected");
          const start = performance.now();
          socket.send(buildHidStreamFrame(kind, report));
          perf.count("stream.frame.write");
          perf.timeSince("stream.frame.write.ms", start);
        },
        close() {
          closing = true;
          socket.close();
        },
      });
    });
  });
}
