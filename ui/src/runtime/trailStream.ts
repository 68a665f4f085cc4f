// The mapping window's client of the finger-trail stream: asks the desktop for the stream's
// address, sends the token when the socket opens, hands each frame on, and after a close or a
// failed request asks again and reconnects half a second later.
import { invoke } from "../ipc/bridge";

export interface TrailEndpoint {
  url: string;
  token: string;
}

export interface TrailContact {
  slot: number;
  x: number;
  y: number;
}

export interface TrailUpdate {
  cursor: { x: number; y: number } | null;
  contacts: TrailContact[];
  timestampMs: number | null;
}

export const kTrailReconnectMs = 500;

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

// A frame message, or null for text that is not one. Entries that are not down or name no slot
// from 0 to 9 are left out.
export function parseTrailMessage(text: string): TrailUpdate | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const message = value as { cursor?: unknown; fingers?: unknown; timestampMs?: unknown };
  const cursor =
    Array.isArray(message.cursor) && finite(message.cursor[0]) && finite(message.cursor[1]) ? { x: message.cursor[0], y: message.cursor[1] } : null;
  const contacts: TrailContact[] = [];
  if (Array.isArray(message.fingers)) {
    for (const entry of message.fingers) {
      if (!Array.isArray(entry) || !finite(entry[0]) || !finite(entry[1]) || !(entry[1] > 0)) continue;
      const slot = Math.trunc(entry[0]);
      if (slot < 0 || slot > 9 || !finite(entry[2]) || !finite(entry[3])) continue;
      contacts.push({ slot, x: entry[2], y: entry[3] });
    }
  }
  return { cursor, contacts, timestampMs: finite(message.timestampMs) ? message.timestampMs : null };
}

export interface TrailStreamDeps {
  requestEndpoint?: () => Promise<TrailEndpoint>;
  createSocket?: (url: string) => WebSocket;
}

export interface TrailStreamHandle {
  stop(): void;
}

export function startTrailStream(onUpdate: (update: TrailUpdate) => void, deps: TrailStreamDeps = {}): TrailStreamHandle {
  const requestEndpoint = deps.requestEndpoint ?? (() => invoke<TrailEndpoint>("runtime_engine_trail_stream"));
  const createSocket = deps.createSocket ?? ((url: string) => new WebSocket(url));
  let stopped = false;
  let socket: WebSocket | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const retryLater = () => {
    socket = null;
    if (stopped || timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      connect();
    }, kTrailReconnectMs);
  };

  const connect = () => {
    if (stopped) return;
    requestEndpoint().then(
      (endpoint) => {
        if (stopped) return;
        let opened: WebSocket;
        try {
          opened = createSocket(endpoint.url);
        } catch {
          retryLater();
          return;
        }
        socket = opened;
        opened.addEventListener("open", () => opened.send(endpoint.token));
        opened.addEventListener("message", (event: Event) => {
          const data = (event as MessageEvent).data;
          if (typeof data !== "string") return;
          const update = parseTrailMessage(data);
          if (update) onUpdate(update);
        });
        opened.addEventListener("close", () => {
          if (socket === opened) retryLater();
        });
      },
      () => retryLater(),
    );
  };

  connect();
  return {
    stop() {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      const open = socket;
      socket = null;
      open?.close();
    },
  };
}
