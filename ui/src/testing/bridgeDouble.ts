// A stand-in for the desktop program's bridge that speaks the same command and event contract:
// commands answer from a table (unknown ones reject as the dispatcher does), events reach the
// listeners whose target matches, and every call is recorded.
import type { EventTarget, NativeBridge, ShellEvent } from "../ipc/bridge";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface BridgeDouble {
  bridge: NativeBridge;
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  commands: Map<string, CommandHandler>;
  fire(event: string, payload: unknown, toLabel?: string): void;
  callsOf(command: string): Array<Record<string, unknown>>;
}

interface Listener {
  event: string;
  target: EventTarget;
  handler: (event: ShellEvent) => void;
}

function reaches(target: EventTarget, toLabel: string | undefined): boolean {
  if (toLabel === undefined || target.kind === "Any") return true;
  return target.label === toLabel;
}

export function createBridgeDouble(label = "main", table: Record<string, CommandHandler> = {}): BridgeDouble {
  const commands = new Map<string, CommandHandler>(Object.entries(table));
  const calls: BridgeDouble["calls"] = [];
  const listeners = new Map<number, Listener>();
  let nextId = 1;

  const fire = (event: string, payload: unknown, toLabel?: string) => {
    for (const [id, entry] of [...listeners]) {
      if (entry.event === event && reaches(entry.target, toLabel)) {
        entry.handler({ event, id, payload });
      }
    }
  };

  const invoke = async (command: string, rawArgs?: unknown): Promise<unknown> => {
    const args = (rawArgs ?? {}) as Record<string, unknown>;
    calls.push({ command, args });
    const handler = commands.get(command);
    if (handler) return handler(args);
    if (command === "plugin:event|listen") {
      const id = nextId++;
      listeners.set(id, {
        event: String(args.event),
        target: args.target as EventTarget,
        handler: args.handler as (event: ShellEvent) => void,
      });
      return id;
    }
    if (command === "plugin:event|unlisten") {
      listeners.delete(Number(args.eventId));
      return null;
    }
    if (command === "plugin:event|emit") {
      fire(String(args.event), args.payload);
      return null;
    }
    if (command === "plugin:event|emit_to") {
      fire(String(args.event), args.payload, (args.target as { label: string }).label);
      return null;
    }
    if (command.startsWith("plugin:")) return null;
    throw `Command ${command} not found`;
  };

  const bridge: NativeBridge = {
    metadata: { windowLabel: label, webviewLabel: label },
    invoke,
    listen: async (event, handler, target) => {
      const where: EventTarget = target === undefined ? { kind: "Any" } : typeof target === "string" ? { kind: "AnyLabel", label: target } : target;
      const id = (await invoke("plugin:event|listen", { event, target: where, handler })) as number;
      return () => {
        void invoke("plugin:event|unlisten", { event, eventId: id });
      };
    },
    emit: async (event, payload) => {
      await invoke("plugin:event|emit", { event, payload: payload ?? null });
    },
    emitTo: async (to, event, payload) => {
      await invoke("plugin:event|emit_to", { target: { kind: "AnyLabel", label: to }, event, payload: payload ?? null });
    },
  };

  return {
    bridge,
    calls,
    commands,
    fire,
    callsOf: (command) => calls.filter((c) => c.command === command).map((c) => c.args),
  };
}
