// What the "Bridge serial write path" card reads of the serial link's status, and the figure lines
// it makes of it. The status comes from the native side and is read defensively: an absent or
// mistyped member counts as missing, never as 0 shown as a measurement.
import type { LatencyMs } from "./serialRun";

export interface WriteWindow {
  windowSecs?: number;
  ageMs?: number;
  batches?: number;
  frames?: number;
  bytes?: number;
  portWriteMs?: LatencyMs & { p50?: number };
  writeCompleteMs?: LatencyMs & { p50?: number };
  writeErrors?: number;
  zeroWrites?: number;
  writeStalls?: number;
  cursorDeadlineHits?: number;
}

export interface FirmwareLoad {
  ageMs?: number;
  loopP50Us?: number;
  loopP99Us?: number;
  loopMaxUs?: number;
  vendorDrops?: number;
  cursorSuperseded?: number;
  resync?: number;
  hidAOverflow?: number;
  mouseOverflow?: number;
}

export interface CensusBalance {
  delta?: number;
  balanced?: boolean;
}

export interface SerialLinkStatus {
  port?: string;
  alive?: boolean;
  touchMoveHz?: number;
  cursorEffectiveHz?: number;
  touchMoveBaseHz?: number;
  touchMoveClamped?: boolean;
  loadClampEnabled?: boolean;
  write?: WriteWindow | null;
  writeRun?: WriteWindow | null;
  firmwareLoad?: FirmwareLoad | null;
  egress?: Record<string, number>;
  cursorCensus?: Record<string, number>;
  cursorConservation?: { pendingAtEnd?: number; generation?: CensusBalance; writer?: CensusBalance };
}

// One row of the figures: a label key and its lines, each a text key with its values.
export interface FigureLine {
  key: string;
  params: Record<string, string | number>;
}

export interface FigureRow {
  id: string;
  label: string;
  lines: FigureLine[];
}

const kMissing = "—";

function figure(value: unknown): string | number {
  return typeof value === "number" && Number.isFinite(value) ? value : kMissing;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A link is there when the status names its port.
export function linkPort(status: SerialLinkStatus): string | null {
  return typeof status.port === "string" && status.port !== "" ? status.port : null;
}

function windowLines(window: WriteWindow): FigureLine[] {
  const write = isRecord(window.portWriteMs) ? window.portWriteMs : {};
  const complete = isRecord(window.writeCompleteMs) ? window.writeCompleteMs : {};
  return [
    {
      key: "bridgeFigures.window",
      params: {
        batches: figure(window.batches),
        frames: figure(window.frames),
        bytes: figure(window.bytes),
        secs: figure(window.windowSecs),
        age: figure(window.ageMs),
      },
    },
    { key: "bridgeFigures.portWrite", params: { p50: figure(write.p50), p99: figure(write.p99), max: figure(write.max) } },
    { key: "bridgeFigures.writeComplete", params: { p50: figure(complete.p50), p99: figure(complete.p99), max: figure(complete.max) } },
    {
      key: "bridgeFigures.writeFaults",
      params: {
        errors: figure(window.writeErrors),
        zero: figure(window.zeroWrites),
        stalls: figure(window.writeStalls),
        hits: figure(window.cursorDeadlineHits),
      },
    },
  ];
}

function balanceLine(which: "generation" | "writer", balance: unknown): FigureLine {
  if (!isRecord(balance)) return { key: `bridgeFigures.balance.${which}Unknown`, params: {} };
  if (balance.balanced === true) return { key: `bridgeFigures.balance.${which}Balanced`, params: {} };
  return { key: `bridgeFigures.balance.${which}Off`, params: { delta: figure(balance.delta) } };
}

// The rows in the order the card shows them; rows of a link part that is absent are left out.
export function figureRows(status: SerialLinkStatus): FigureRow[] {
  const rows: FigureRow[] = [];
  if (typeof status.touchMoveHz === "number") {
    rows.push({
      id: "touch-rate",
      label: "bridgeFigures.touchRate",
      lines: [
        {
          key: status.touchMoveClamped === true ? "bridgeFigures.touchRateClamped" : "bridgeFigures.touchRateValue",
          params: { hz: status.touchMoveHz, base: figure(status.touchMoveBaseHz) },
        },
      ],
    });
  }
  rows.push({
    id: "cursor-rate",
    label: "bridgeFigures.cursorRate",
    lines: [{ key: "bridgeFigures.hz", params: { hz: figure(status.cursorEffectiveHz) } }],
  });
  if (isRecord(status.write)) rows.push({ id: "write", label: "bridgeFigures.write", lines: windowLines(status.write) });
  if (isRecord(status.writeRun)) rows.push({ id: "write-run", label: "bridgeFigures.writeRun", lines: windowLines(status.writeRun) });
  if (isRecord(status.firmwareLoad)) {
    const load = status.firmwareLoad;
    rows.push({
      id: "firmware",
      label: "bridgeFigures.firmware",
      lines: [
        { key: "bridgeFigures.loop", params: { p50: figure(load.loopP50Us), p99: figure(load.loopP99Us), max: figure(load.loopMaxUs) } },
        {
          key: "bridgeFigures.firmwareDrops",
          params: {
            vendor: figure(load.vendorDrops),
            superseded: figure(load.cursorSuperseded),
            hid: figure(load.hidAOverflow),
            mouse: figure(load.mouseOverflow),
            resync: figure(load.resync),
          },
        },
        { key: "bridgeFigures.lineAge", params: { age: figure(load.ageMs) } },
      ],
    });
  }
  const egress = isRecord(status.egress) ? status.egress : {};
  rows.push({
    id: "egress",
    label: "bridgeFigures.egress",
    lines: [
      {
        key: "bridgeFigures.egressRates",
        params: {
          touchMove: figure(egress.touchMoveHz),
          touchEdge: figure(egress.touchEdgeHz),
          mouse: figure(egress.mouseHz),
          keyboard: figure(egress.keyboardHz),
          cursor: figure(egress.cursorHz),
          dropped: figure(egress.cursorDroppedHz),
        },
      },
    ],
  });
  const census = isRecord(status.cursorCensus) ? status.cursorCensus : {};
  const conservation = isRecord(status.cursorConservation) ? status.cursorConservation : {};
  rows.push({
    id: "census",
    label: "bridgeFigures.census",
    lines: [
      {
        key: "bridgeFigures.censusFlow",
        params: {
          generated: figure(census.generated),
          offered: figure(census.offeredWriter),
          written: figure(census.completedOk),
          failed: figure(census.failed),
          folded: figure((census.foldedOutbox ?? 0) + (census.foldedWriter ?? 0)),
        },
      },
      {
        key: "bridgeFigures.censusSkipped",
        params: { noRoute: figure(census.skippedNoRoute), absent: figure(census.skippedAbsent), unchanged: figure(census.skippedUnchanged) },
      },
      balanceLine("generation", conservation.generation),
      balanceLine("writer", conservation.writer),
      { key: "bridgeFigures.pending", params: { count: figure(conservation.pendingAtEnd) } },
    ],
  });
  return rows;
}
