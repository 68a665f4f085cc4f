// The editable scene: the base map at the phone's aspect with one marker per mapping, placed in
// the profile's coordinates (percent of the phone screen's width and height, as the engine reads
// them). Markers are dragged to move them, the handle on a radius ring drags the radius (percent
// of the screen's shorter side), and kinds dropped from the palette land where they are let go.
import { useEffect, useRef, useState, type DragEvent, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { sceneMarkers } from "../mapping";
import { SceneSurface } from "../mapping";
import { kRadiusKinds, numberOr, positionOf, scenesOf, type Doc, type Kind, type MappingDoc } from "../profile/profileModel";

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

const kFallbackWidth = 640;
const kHandleClearance = 36; // px from the centre, past the largest grip

// The frame's width, followed as it changes (a fixed width where the page cannot measure).
function useWidth(frame: RefObject<HTMLDivElement | null>): number {
  const [width, setWidth] = useState(kFallbackWidth);
  useEffect(() => {
    const element = frame.current;
    if (!element) return;
    const measure = () => {
      const found = element.getBoundingClientRect().width;
      if (found > 0) setWidth(Math.floor(found));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [frame]);
  return width;
}

// The scene drawn by the mapping window's surface, with the editor's handles over it: a grip per
// mapping at its point (also for an entry the engine would leave out, which the surface does not
// draw, so that it can still be reached and fixed) and a radius grip on the selected one.
export function SceneCanvas({
  document,
  sceneId,
  mappings,
  selected,
  aspect,
  padOff,
  edits,
}: {
  document: Doc;
  sceneId: string;
  mappings: MappingDoc[];
  selected: number | null;
  aspect: number; // width / height
  padOff: boolean;
  edits: CanvasEdits;
}) {
  const { t } = useTranslation("editor");
  const frame = useRef<HTMLDivElement>(null);
  const overlay = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const width = useWidth(frame);
  const height = Math.round(width / aspect);
  const rect = () => overlay.current?.getBoundingClientRect() ?? { left: 0, top: 0, width: 0, height: 0 };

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

  const selectedMapping = selected !== null ? mappings[selected] : undefined;
  const shorter = Math.min(width, height);
  const drawn = new Set(sceneMarkers(scenesOf(document).find((s) => s.id === sceneId) ?? null, { width, height }).map((m) => m.id));
  return (
    <div ref={frame} className="vt-editor-surface-frame" data-pad-off={padOff ? "1" : undefined}>
      <SceneSurface
        profile={document}
        sceneId={sceneId}
        width={width}
        height={height}
        selectedId={selectedMapping ? markerIdOf(selectedMapping, selected as number) : null}
      >
        <div
          ref={overlay}
          className="vt-editor-surface"
          data-testid="editor-surface"
          onPointerMove={onMove}
          onPointerUp={end}
          onPointerCancel={end}
          onPointerDown={() => edits.select(null)}
          onDragOver={(e) => e.dataTransfer.types.includes(kPaletteMime) && e.preventDefault()}
          onDrop={onDrop}
        >
          {mappings.length === 0 ? (
            <div className="vt-editor-empty-hint" data-testid="editor-empty">
              {t("emptyScene")}
            </div>
          ) : null}
          {mappings.map((mapping, index) => {
            const kind = String(mapping.mappingType);
            const { x, y } = positionOf(mapping);
            const left = drawn.has(markerIdOf(mapping, index)) ? "" : " vt-editor-grip-left-out";
            return (
              <div
                key={index}
                className={`vt-editor-grip${index === selected ? " vt-selected" : ""}${left}`}
                data-kind={kind}
                data-testid={`marker-${index}`}
                title={t(`kinds.${kind}`, { defaultValue: kind })}
                style={{ left: `${x}%`, top: `${y}%` }}
                onPointerDown={(e) => begin(e, index, "move")}
              />
            );
          })}
          {selectedMapping && kRadiusKinds.has(String(selectedMapping.mappingType)) ? (
            <div
              className="vt-editor-radius-handle"
              data-kind={String(selectedMapping.mappingType)}
              data-testid={`marker-radius-${selected}`}
              title={t("dragRadius")}
              style={{
                // never under the grip itself, so that a small radius still leaves the mapping movable
                left: `calc(${positionOf(selectedMapping).x}% + ${Math.max((numberOr(selectedMapping.radius, 0) / 100) * shorter, kHandleClearance)}px)`,
                top: `${positionOf(selectedMapping).y}%`,
              }}
              onPointerDown={(e) => begin(e, selected as number, "radius")}
            />
          ) : null}
        </div>
      </SceneSurface>
    </div>
  );
}

// The id the surface knows a marker by: the mapping's id, or its place in the list.
function markerIdOf(mapping: MappingDoc, index: number): string {
  return typeof mapping.id === "string" && mapping.id !== "" ? mapping.id : `#${index}`;
}
