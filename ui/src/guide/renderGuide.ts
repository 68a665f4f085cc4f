// Draws a guide image: the base map darkened, every mapping's marker on a canvas twice the output
// size, reduced and encoded as WebP within the size budget.
import { isRecord } from "../base/records";
import { borderStyle, glyphOf, kDoubledTypes, kSizeBudget, kWebpQualities, outputSize, type Mapping } from "./guideRules";

export class GuideError extends Error {
  constructor(readonly code: string) {
    super(code);
  }
}

export const kTypeColours: Record<string, string> = {
  Tap: "#10b981",
  Dpad: "#3b82f6",
  Aiming: "#ef4444",
  FreeLook: "#f59e0b",
  Swipe: "#a855f7",
  SimpleSwipe: "#a855f7",
  FourWaySwipe: "#8b5cf6",
  Macro: "#ec4899",
  Recoil: "#f97316",
  ZoomIo: "#14b8a6",
  Info: "#94a3b8",
};
export const kDimmed = "#8a8f99";
export const kDashes: Record<string, number[]> = { interval: [1.5, 3.5], single: [6, 4], long: [11, 7], solid: [] };

export interface Encoded {
  blob: Blob;
  overBudget: boolean;
}

// The first quality whose result fits the budget, else the last one tried.
export async function encodeWithinBudget(encode: (quality: number) => Promise<Blob | null>): Promise<Encoded> {
  let last: Blob | null = null;
  for (const quality of kWebpQualities) {
    last = await encode(quality);
    if (!last) throw new GuideError("guide_webp_unsupported");
    if (last.size <= kSizeBudget) return { blob: last, overBudget: false };
  }
  return { blob: last as Blob, overBudget: true };
}

function loadImage(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new GuideError("guide_base_unavailable"));
    image.src = dataUrl;
  });
}

function drawMouse(context: CanvasRenderingContext2D, x: number, y: number, size: number, button: string) {
  const w = size * 0.7;
  const h = size;
  context.strokeRect(x - w / 2, y - h / 2, w, h);
  context.beginPath();
  context.moveTo(x, y - h / 2);
  context.lineTo(x, y - h / 8);
  context.moveTo(x - w / 2, y - h / 8);
  context.lineTo(x + w / 2, y - h / 8);
  context.stroke();
  const marks: Record<string, [number, number, number, number]> = {
    BUTTON_PRIMARY: [x - w / 2, y - h / 2, w / 2, (3 * h) / 8],
    BUTTON_SECONDARY: [x, y - h / 2, w / 2, (3 * h) / 8],
    BUTTON_TERTIARY: [x - w / 10, y - h / 2.4, w / 5, h / 4],
    BUTTON_BACK: [x - w / 2 - w / 6, y, w / 6, h / 4],
    BUTTON_FORWARD: [x + w / 2, y, w / 6, h / 4],
    BUTTON_SCROLL_UP: [x - w / 10, y - h / 2 - h / 6, w / 5, h / 8],
    BUTTON_SCROLL_DOWN: [x - w / 10, y + h / 2, w / 5, h / 8],
  };
  const mark = marks[button];
  if (mark) context.fillRect(...mark);
}

function drawMarker(context: CanvasRenderingContext2D, mapping: Mapping, W: number, H: number, padEnabled: boolean, typeLabel: (type: string) => string) {
  const m = Math.min(W, H);
  const g = Math.max(0.85, m / 360);
  const type = String(mapping.mappingType ?? "");
  const position = isRecord(mapping.position) ? mapping.position : {};
  const x = ((Number(position.x) || 0) / 100) * W;
  const y = ((Number(position.y) || 0) / 100) * H;
  const doubled = kDoubledTypes.has(type);
  const diameter = 30 * g * (doubled ? 2 : 1);
  const colour = padEnabled ? (kTypeColours[type] ?? "#22d3ee") : kDimmed;
  context.save();
  if (!padEnabled) context.globalAlpha = 0.45;
  context.fillStyle = colour;
  context.strokeStyle = colour;
  context.globalAlpha *= 0.14;
  context.beginPath();
  context.arc(x, y, diameter / 2, 0, Math.PI * 2);
  context.fill();
  context.globalAlpha = padEnabled ? 1 : 0.45;
  context.lineWidth = 1.5 * g;
  context.setLineDash((kDashes[borderStyle(mapping)] ?? []).map((d) => d * g));
  context.beginPath();
  context.arc(x, y, diameter / 2, 0, Math.PI * 2);
  context.stroke();
  const radius = Number(mapping.radius);
  if ((type === "Dpad" || type === "Aiming" || type === "FreeLook") && radius > 0) {
    const r = (radius / 100) * m;
    context.setLineDash([4 * g, 4 * g]);
    context.beginPath();
    context.arc(x, y, r, 0, Math.PI * 2);
    context.stroke();
    if (type === "Dpad") {
      const a = ((Number(mapping.angle) || 0) * Math.PI) / 180;
      context.setLineDash([]);
      context.beginPath();
      for (const [sx, sy] of [
        [1, 1],
        [1, -1],
        [-1, 1],
        [-1, -1],
      ]) {
        context.moveTo(x, y);
        context.lineTo(x + sx * r * Math.cos(a), y + sy * r * Math.sin(a));
      }
      context.stroke();
      if (mapping.enableRadiusChange === true) {
        context.setLineDash([4 * g, 4 * g]);
        context.beginPath();
        context.arc(x, y, (Math.max(0, radius + (Number(mapping.radiusOffsetValue) || 0)) / 100) * m, 0, Math.PI * 2);
        context.stroke();
      }
    }
  }
  context.setLineDash([]);
  const glyph = glyphOf(mapping);
  context.fillStyle = "#ffffff";
  context.strokeStyle = "#ffffff";
  context.textAlign = "center";
  context.textBaseline = "middle";
  if (glyph.kind === "mouse") {
    drawMouse(context, x, y, 16 * g * (doubled ? 1.45 : 1), glyph.button);
  } else {
    const text = glyph.kind === "text" ? glyph.text : typeLabel(type);
    const lines = text.split("\n");
    const longest = Math.max(...lines.map((l) => l.length));
    const size = (longest <= 3 ? 11 : longest <= 5 ? 9 : 8) * g * (doubled ? 1.45 : 1);
    context.font = `600 ${size}px "Noto Sans CJK SC", "Noto Sans", sans-serif`;
    lines.forEach((line, i) => context.fillText(line, x, y + (i - (lines.length - 1) / 2) * size * 1.1));
  }
  if (typeof mapping.description === "string" && mapping.description !== "") {
    context.font = `${9 * g}px "Noto Sans CJK SC", "Noto Sans", sans-serif`;
    context.textBaseline = "top";
    context.fillText(mapping.description, x, y + diameter / 2 + 2 * g);
  }
  context.restore();
}

export interface RenderedGuide extends Encoded {
  width: number;
  height: number;
}

export async function renderGuide(imageDataUrl: string, mappings: Mapping[], padEnabled: boolean, typeLabel: (type: string) => string): Promise<RenderedGuide> {
  const image = await loadImage(imageDataUrl);
  const size = outputSize(image.naturalWidth, image.naturalHeight);
  const big = document.createElement("canvas");
  big.width = size.width * 2;
  big.height = size.height * 2;
  const context = big.getContext("2d");
  if (!context) throw new GuideError("guide_canvas_unavailable");
  context.drawImage(image, 0, 0, big.width, big.height);
  context.fillStyle = "rgba(0, 0, 0, 0.6)";
  context.fillRect(0, 0, big.width, big.height);
  for (const mapping of mappings) drawMarker(context, mapping, big.width, big.height, padEnabled, typeLabel);
  const out = document.createElement("canvas");
  out.width = size.width;
  out.height = size.height;
  const small = out.getContext("2d");
  if (!small) throw new GuideError("guide_canvas_unavailable");
  small.imageSmoothingEnabled = true;
  small.imageSmoothingQuality = "high";
  small.drawImage(big, 0, 0, size.width, size.height);
  const encoded = await encodeWithinBudget(
    (quality) => new Promise((resolve) => out.toBlob((blob) => resolve(blob && blob.type === "image/webp" ? blob : null), "image/webp", quality)),
  );
  return { ...encoded, ...size };
}
