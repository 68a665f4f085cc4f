// The editable scene: the base map at the phone's aspect with one marker per mapping, placed in
// the profile's coordinates (percent of the phone screen's width and height, as the engine reads
// them). Markers are dragged to move them, the handle on a radius ring drags the radius (percent
// of the screen's shorter side), and kinds dropped from the palette land where they are let go.
import { useRef, useState, type DragEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { BaseMapImage } from "../cloud/CachedImage";
import { glyphOf } from "../guide/guideRules";
import { kRadiusKinds, numberOr, positionOf, type Kind, type MappingDoc } from "./profileModel";

export const kPaletteMime = "application/x-vokta-mapping-kind";

export interface CanvasEdits {
  select: (index: number | null) => void;
  // `first` is true for the first step of a drag, which becomes its own undo step
  move: (index: number, x: number, y: number, first: boolean) => void;
  resize: (index: number, radius: number, first: boolean) => void;
  drop: (kind: Kind, x: number, y: number) => void;
}

const round2 = (v: number) => Math.round(v * 100) / 100;
const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));

// A point of the surface in percent, from a pointer position.
export function percentAt(rect: { left: number; top: number; width: number; height: number }, clientX: number, clientY: number) {
  const x = rect.width > 0 ? ((clientX - rect.left) / rect.width) * 100 : 50;
  const y = rect.height > 0 ? ((clientY - rect.top) / rect.height) * 100 : 50;
  return { x: round2(clamp(x, 0, 100)), y: round2(clamp(y, 0, 100)) };
}

type Drag = { index: number; mode: "move" | "radius"; first: boolean };

export function SceneCanvas({ mappings, selected, baseMapId, aspect, padOff, edits }: {
  mappings: MappingDoc[];
  selected: number | null;
  baseMapId: string | null;
  aspect: number; // width / height
  padOff: boolean;
  edits: CanvasEdits;
}) {
  const { t } = useTranslation("editor");
  const surface = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const rect = () => surface.current?.getBoundingClientRect() ?? { left: 0, top: 0, width: 0, height: 0 };

  const begin = (e: ReactPointerEvent, index: number, mode: Drag["mode"]) => {
    e.stopPropagation();
    e.preventDefault();
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    edits.select(index);
    setDrag({ index, mode, first: true });
  };
  const onMove = (e: ReactPointerEvent) => {
    if (!drag) return;
    const box = rect();
    const point = percentAt(box, e.clientX, e.clientY);
    if (drag.mode === "move") edits.move(drag.index, point.x, point.y, drag.first);
    else {
      const centre = positionOf(mappings[drag.index]);
      const dx = ((point.x - centre.x) / 100) * box.width;
      const dy = ((point.y - centre.y) / 100) * box.height;
      const shorter = Math.min(box.width, box.height) || 1;
      edits.resize(drag.index, round2((Math.hypot(dx, dy) / shorter) * 100), drag.first);
    }
    if (drag.first) setDrag({ ...drag, first: false });
  };
  const end = () => setDrag(null);
  const onDrop = (e: DragEvent) => {
    const kind = e.dataTransfer.getData(kPaletteMime) as Kind;
    if (!kind) return;
    e.preventDefault();
    const point = percentAt(rect(), e.clientX, e.clientY);
    edits.drop(kind, point.x, point.y);
  };

  const box = surface.current?.getBoundingClientRect();
  const shorterPx = box ? Math.min(box.width, box.height) : 0;
  return (
    <div className="vt-editor-surface-frame">
      <div ref={surface} className="vt-editor-surface" data-testid="editor-surface" style={{ aspectRatio: String(aspect) }}
        onPointerMove={onMove} onPointerUp={end} onPointerCancel={end}
        onPointerDown={() => edits.select(null)}
        onDragOver={(e) => e.dataTransfer.types.includes(kPaletteMime) && e.preventDefault()} onDrop={onDrop}>
        {baseMapId ? <BaseMapImage id={baseMapId} variant="original" alt="" className="vt-editor-basemap" /> : <div className="vt-editor-empty-hint">{t("noBaseMap")}</div>}
        {mappings.length === 0 ? <div className="vt-editor-empty-hint vt-editor-empty-drop" data-testid="editor-empty">{t("emptyScene")}</div> : null}
        <svg className="vt-editor-swipes" viewBox="0 0 100 100" preserveAspectRatio="none">
          {mappings.map((mapping, index) => (mapping.mappingType === "SimpleSwipe" ? <SwipeLine key={index} mapping={mapping} /> : null))}
        </svg>
        {mappings.map((mapping, index) => {
          const kind = String(mapping.mappingType);
          const { x, y } = positionOf(mapping);
          const radius = kRadiusKinds.has(kind) ? numberOr(mapping.radius, 0) : null;
          const radiusPx = radius !== null ? (radius / 100) * shorterPx : 0;
          const glyph = glyphOf(mapping);
          const label = glyph.kind === "text" ? glyph.text : glyph.kind === "mouse" ? t(`mouse.${glyph.button}`, { defaultValue: glyph.button }) : t(`kinds.${kind}`, { defaultValue: kind });
          return (
            <div key={index} className="vt-editor-marker-slot" style={{ left: `${x}%`, top: `${y}%` }}>
              {radius !== null ? (
                <div className="vt-editor-ring" data-kind={kind} style={{ width: radiusPx * 2, height: radiusPx * 2 }}>
                  {index === selected ? (
                    <div className="vt-editor-radius-handle" data-testid={`marker-radius-${index}`} title={t("dragRadius")}
                      onPointerDown={(e) => begin(e, index, "radius")} />
                  ) : null}
                </div>
              ) : null}
              <div className={index === selected ? "vt-editor-marker vt-selected" : "vt-editor-marker"} data-kind={kind} data-pad-off={padOff ? "1" : undefined}
                data-testid={`marker-${index}`} title={t(`kinds.${kind}`, { defaultValue: kind })}
                onPointerDown={(e) => begin(e, index, "move")}>
                <span className="vt-editor-marker-text">{label}</span>
              </div>
              {typeof mapping.description === "string" && mapping.description !== "" ? <div className="vt-editor-marker-desc">{mapping.description}</div> : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}

// A fixed-to-fixed swipe shows its path from the start to the end point.
function SwipeLine({ mapping }: { mapping: MappingDoc }) {
  const start = positionOf({ position: mapping.start });
  const end = positionOf({ position: mapping.end });
  if (mapping.direction !== "FixedToFixed" || (start.x === end.x && start.y === end.y)) return null;
  return <line x1={start.x} y1={start.y} x2={end.x} y2={end.y} />;
}
