import { describe, expect, it } from "vitest";
import { buildHidStreamFrame, connectHidStream, HidDeviceKind, HidStreamError } from "./hidStream";

// A socket that records what is sent and lets the test play the server's side.
class FakeSocket extends EventTarget {
  readyState: number = WebSocket.CONNECTING;
  binaryType = "blob";
  sent: Array<string | Uint8Array> = [];
  closed = false;
  constructor(readonly url: string) {
    super();
  }
  send(data: string | Uint8Array) {
    this.sent.push(data);
  }
  close() {
    this.closed = true;
    this.readyState = WebSocket.CLOSED;
  }
  open() {
    this.readyState = WebSocket.OPEN;
    this.dispatchEvent(new Event("open"));
  }
  fail() {
    this.dispatchEvent(new Event("error"));
    this.readyState = WebSocket.CLOSED;
    this.dispatchEvent(new Event("close"));
  }
}

const endpoint = { url: "ws://127.0.0.1:41234/hid", token: "0123456789abcdef0123456789abcdef" };

function connect() {
  let socket: FakeSocket | undefined;
  const connecting = connectHidStream(endpoint, (url) => {
    socket = new FakeSocket(url);
    return socket as unknown as WebSocket;
  });
  return { connecting, socket: () => socket! };
}

function codeOf(run: () => unknown): string | undefined {
  try {
    run();
  } catch (error) {
    return error instanceof HidStreamError ? error.code : String(error);
  }
  return undefined;
}

describe("HID stream frames", () => {
  const cases: Array<{ kind: HidDeviceKind; length: number; frameKind?: number }> = [
    { kind: "keyboard", length: 8, frameKind: 1 },
    { kind: "mouse", length: 5, frameKind: 2 },
    { kind: "mouse", length: 6, frameKind: 2 },
    { kind: "touch", length: 11, frameKind: 3 },
    { kind: "keyboard", length: 7 },
    { kind: "mouse", length: 8 },
    { kind: "touch", length: 50 },
    { kind: "touch", length: 0 },
  ];
  it.each(cases)("$kind report of $length bytes", ({ kind, length, frameKind }) => {
    const report = Array.from({ length }, (_, i) => i + 1);
    if (frameKind === undefined) {
      expect(codeOf(() => buildHidStreamFrame(kind, report))).toBe("hid_stream_bad_report_len");
      return;
    }
    expect(Array.from(buildHidStreamFrame(kind, report))).toEqual([0x4b, 1, frameKind, length, ...report]);
  });
});

describe("HID stream client", () => {
  it("sends the token as text once open, then one binary frame per report", async () => {
    const { connecting, socket } = connect();
    expect(socket().url).toBe(endpoint.url);
    expect(socket().binaryType).toBe("arraybuffer");
    expect(socket().sent).toEqual([]);
    socket().open();
    const stream = await connecting;
    expect(socket().sent).toEqual([endpoint.token]);
    stream.send("touch", new Uint8Array([1, 0, 0, 64, 0, 64, 0, 0, 0, 0, 0]));
    expect(Array.from(socket().sent[1] as Uint8Array)).toEqual([0x4b, 1, 3, 11, 1, 0, 0, 64, 0, 64, 0, 0, 0, 0, 0]);
    expect(codeOf(() => stream.send("touch", new Uint8Array(50)))).toBe("hid_stream_bad_report_len");
    expect(socket().sent).toHaveLength(2);
    stream.close();
    expect(socket().closed).toBe(true);
    expect(codeOf(() => stream.send("keyboard", new Uint8Array(8)))).toBe("hid_stream_not_connected");
  });

  it("fails the connect when the socket fails before it opens", async () => {
    const { connecting, socket } = connect();
    socket().fail();
    await expect(connecting).rejects.toMatchObject({ code: "hid_stream_connect_failed" });
    expect(socket().sent).toEqual([]);
  });

  it("fails the connect when the socket cannot be created", async () => {
    const connecting = connectHidStream(endpoint, () => {
      throw new SyntaxError("bad url");
    });
    await expect(connecting).rejects.toMatchObject({ code: "hid_stream_connect_failed" });
  });
});
