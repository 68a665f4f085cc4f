import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { kTrailReconnectMs, parseTrailMessage, startTrailStream, TrailEndpoint, TrailUpdate } from "./trailStream";

class FakeSocket extends EventTarget {
  sent: string[] = [];
  closed = false;
  constructor(readonly url: string) {
    super();
  }
  send(data: string) {
    this.sent.push(data);
  }
  close() {
    this.closed = true;
  }
  open() {
    this.dispatchEvent(new Event("open"));
  }
  message(data: unknown) {
    this.dispatchEvent(new MessageEvent("message", { data }));
  }
  end() {
    this.dispatchEvent(new Event("close"));
  }
}

const endpoint: TrailEndpoint = { url: "ws://127.0.0.1:40000/trails", token: "0123456789abcdef4123456789abcdef" };

function harness(answers: Array<TrailEndpoint | Error>) {
  const sockets: FakeSocket[] = [];
  const updates: TrailUpdate[] = [];
  let requests = 0;
  const handle = startTrailStream((u) => updates.push(u), {
    requestEndpoint: () => {
      const answer = answers[Math.min(requests++, answers.length - 1)];
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    },
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket as unknown as WebSocket;
    },
  });
  return { handle, sockets, updates, requests: () => requests };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("trail stream client", () => {
  it("sends the token on open and hands frames on, ignoring what does not parse", async () => {
    const h = harness([endpoint]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sockets).toHaveLength(1);
    h.sockets[0].open();
    expect(h.sockets[0].sent).toEqual([endpoint.token]);
    h.sockets[0].message("not json");
    h.sockets[0].message('{"cursor":[1.5,2.0],"fingers":[[3.0,1.0,10.0,20.0]],"timestampMs":7.0}');
    expect(h.updates).toEqual([{ cursor: { x: 1.5, y: 2 }, contacts: [{ slot: 3, x: 10, y: 20 }], timestampMs: 7 }]);
    h.handle.stop();
  });

  it("reconnects 500 ms after the socket closes, asking for the endpoint again", async () => {
    const h = harness([endpoint]);
    await vi.advanceTimersByTimeAsync(0);
    h.sockets[0].end();
    await vi.advanceTimersByTimeAsync(kTrailReconnectMs - 1);
    expect(h.requests()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.requests()).toBe(2);
    expect(h.sockets).toHaveLength(2);
    h.sockets[1].open();
    expect(h.sockets[1].sent).toEqual([endpoint.token]);
    h.handle.stop();
  });

  it("retries a failed endpoint request after 500 ms and stops for good when stopped", async () => {
    const h = harness([new Error("bind trail stream socket: denied"), endpoint]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(kTrailReconnectMs);
    expect(h.sockets).toHaveLength(1);
    h.handle.stop();
    expect(h.sockets[0].closed).toBe(true);
    h.sockets[0].end();
    await vi.advanceTimersByTimeAsync(kTrailReconnectMs * 4);
    expect(h.requests()).toBe(2);
  });
});

describe("parseTrailMessage", () => {
  it("reads an empty frame and drops entries that are up or outside the slots", () => {
    expect(parseTrailMessage('{"cursor":null,"fingers":[],"timestampMs":null}')).toEqual({
      cursor: null,
      contacts: [],
      timestampMs: null,
    });
    expect(
      parseTrailMessage('{"cursor":null,"fingers":[[1.0,0.0,5.0,5.0],[10.0,1.0,5.0,5.0],[-1.0,1.0,5.0,5.0],[9.9,1.0,1.0,2.0]],"timestampMs":1.0}')?.contacts,
    ).toEqual([{ slot: 9, x: 1, y: 2 }]);
    expect(parseTrailMessage("[1,2]")?.contacts).toEqual([]);
    expect(parseTrailMessage("null")).toBeNull();
  });
});
