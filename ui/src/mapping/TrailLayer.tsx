// The live touches over the scene: the engine's contacts as the finger-trail stream reports them,
// drawn as short strokes and flashes (simple) or colourful fading trails (fancy). With trails off
// there is no canvas and no stream.
import { useEffect, useRef } from "react";
import type { TrailMode } from "../base/trailMode";
import { startTrailStream, type TrailContact, type TrailStreamDeps, type TrailUpdate } from "../runtime";
import { useLatest } from "../base/useLatest";

interface TrailPoint {
  x: number; // percent of the surface
  y: number;
  t: number; // when it arrived, ms
}

const kKeepMs: Record<Exclude<TrailMode, "off">, number> = { simple: 180, fancy: 700 };
const kFlashMs = 240;
// Simple trails in one near-white colour; fancy ones in a saturated hue per finger slot.
const kSimpleColour = "#f1f5f9";
const fancyColour = (slot: number) => `hsl(${(slot * 47 + 300) % 360} 95% 58%)`;

// The recent way of every slot and the contacts down now.
export class TrailModel {
  readonly ways = new Map<number, TrailPoint[]>();
  contacts: TrailContact[] = [];
  private downSince = new Map<number, number>();

  feed(update: TrailUpdate, now: number): void {
    const down = new Set<number>();
    for (const contact of update.contacts) {
      down.add(contact.slot);
      if (!this.downSince.has(contact.slot)) this.downSince.set(contact.slot, now);
      const way = this.ways.get(contact.slot) ?? [];
      way.push({ x: contact.x, y: contact.y, t: now });
      this.ways.set(contact.slot, way);
    }
    for (const slot of [...this.downSince.keys()]) if (!down.has(slot)) this.downSince.delete(slot);
    this.contacts = update.contacts;
  }

  // Forgets what has faded; true while anything is left to draw.
  prune(now: number, keepMs: number): boolean {
    for (const [slot, way] of this.ways) {
      const kept = way.filter((p) => now - p.t <= keepMs);
      if (kept.length === 0) this.ways.delete(slot);
      else this.ways.set(slot, kept);
    }
    return this.ways.size > 0 || this.contacts.length > 0;
  }

  flashAge(slot: number, now: number): number {
    const since = this.downSince.get(slot);
    return since === undefined ? Infinity : now - since;
  }
}

function drawTrails(context: CanvasRenderingContext2D, model: TrailModel, mode: "simple" | "fancy", w: number, h: number, now: number) {
  context.clearRect(0, 0, w, h);
  const keep = kKeepMs[mode];
  const px = (p: { x: number; y: number }) => [(p.x / 100) * w, (p.y / 100) * h] as const;
  context.lineCap = "round";
  context.lineJoin = "round";
  for (const [slot, way] of model.ways) {
    const colour = mode === "fancy" ? fancyColour(slot) : kSimpleColour;
    for (let i = 1; i < way.length; i++) {
      const age = now - way[i].t;
      context.globalAlpha = Math.max(0, 1 - age / keep);
      context.strokeStyle = colour;
      context.lineWidth = mode === "fancy" ? 7 * (1 - age / keep) + 2 : 3;
      context.beginPath();
      context.moveTo(...px(way[i - 1]));
      context.lineTo(...px(way[i]));
      context.stroke();
    }
  }
  for (const contact of model.contacts) {
    const [x, y] = px(contact);
    const flash = Math.min(1, model.flashAge(contact.slot, now) / kFlashMs);
    context.globalAlpha = 1;
    if (mode === "fancy") {
      context.shadowColor = fancyColour(contact.slot);
      context.shadowBlur = 18;
      context.fillStyle = context.shadowColor;
    } else {
      context.fillStyle = kSimpleColour;
    }
    context.beginPath();
    context.arc(x, y, 9, 0, Math.PI * 2);
    context.fill();
    context.shadowBlur = 0;
    if (flash < 1) {
      context.globalAlpha = 1 - flash;
      context.strokeStyle = "#ffffff";
      context.lineWidth = 2;
      context.beginPath();
      context.arc(x, y, 9 + 16 * flash, 0, Math.PI * 2);
      context.stroke();
    }
  }
  context.globalAlpha = 1;
}

export interface TrailLayerProps {
  mode: TrailMode;
  width: number;
  height: number;
  stream?: TrailStreamDeps;
}

export function TrailLayer({ mode, width, height, stream }: TrailLayerProps) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const size = useRef({ width, height });
  size.current = { width, height };
  // the stream's test doubles are fixed for a layer's life
  const latestStream = useLatest(stream);

  useEffect(() => {
    if (mode === "off") return;
    const model = new TrailModel();
    let frame: number | null = null;
    const paint = () => {
      frame = null;
      const now = performance.now();
      const more = model.prune(now, kKeepMs[mode]);
      const element = canvas.current;
      const context = element?.getContext("2d") ?? null;
      if (element && context) {
        const ratio = window.devicePixelRatio || 1;
        context.setTransform(ratio, 0, 0, ratio, 0, 0);
        drawTrails(context, model, mode, size.current.width, size.current.height, now);
      }
      // Keep animating while a trail fades or a flash runs; a still contact needs no frames.
      if (more && (model.ways.size > 0 || model.contacts.some((c) => model.flashAge(c.slot, now) < kFlashMs))) kick();
    };
    const kick = () => {
      if (frame === null) frame = requestAnimationFrame(paint);
    };
    const handle = startTrailStream((update) => {
      model.feed(update, performance.now());
      if (canvas.current) canvas.current.dataset.contacts = String(model.contacts.length);
      kick();
    }, latestStream.current);
    return () => {
      handle.stop();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [mode, latestStream]);

  if (mode === "off") return null;
  const ratio = typeof window !== "undefined" ? window.devicePixelRatio || 1 : 1;
  return (
    <canvas
      ref={canvas}
      className="vt-trail-canvas"
      data-testid="trail-canvas"
      data-trail-mode={mode}
      width={Math.round(width * ratio)}
      height={Math.round(height * ratio)}
      style={{ width, height }}
    />
  );
}
