// One scene of a profile drawn over the phone's surface: its base map where the desktop has one
// cached, and a marker for every mapping where the engine puts its touches. It only draws; the
// mapping window lays live touches over it, the profile editor its own handles.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { BaseMapImage } from "../cloud";
import { kDashes, kTypeColours } from "../guide";
import { activeScene, baseMapIdOf, sceneMarkers, type Marker, type Profile } from "./sceneGeometry";
import "./mapping.css";

export interface SceneSurfaceProps {
  profile: Profile | null;
  // The scene to draw; absent or unknown, the first (the one the engine starts with).
  sceneId?: string | null;
  // The surface's size in CSS pixels, already at the phone's aspect.
  width: number;
  height: number;
  selectedId?: string | null;
  // Drawn above the markers, in the same box.
  children?: ReactNode;
}

// A label line's width in ems in the marker's bold sans-serif, near enough to keep it inside the
// circle: a Chinese glyph takes a full em, a capital or digit about 0.7, other Latin about 0.6.
function emWidth(line: string): number {
  let width = 0;
  for (const ch of line) width += /[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef]/u.test(ch) ? 1 : /[A-Z0-9]/.test(ch) ? 0.7 : 0.6;
  return width;
}

// Short labels are drawn large; a longer one shrinks until its widest line and its lines' height
// fit inside the circle.
function labelFontSize(lines: string[], diameter: number): number {
  const widest = Math.max(...lines.map(emWidth));
  return Math.min(0.36 * diameter, (0.78 * diameter) / Math.max(widest, 1), (0.7 * diameter) / (lines.length * 1.1));
}

function MarkerShape({ marker, selected, typeLabel }: { marker: Marker; selected: boolean; typeLabel: string }) {
  const colour = kTypeColours[marker.kind] ?? "#22d3ee";
  const { x, y } = marker.centre;
  const r = marker.diameter / 2;
  const text = marker.glyph.kind === "text" ? marker.glyph.text : marker.glyph.kind === "mouse" ? "" : typeLabel;
  const lines = text.split("\n");
  const fontSize = labelFontSize(lines, marker.diameter);
  return (
    <g
      className={selected ? "vt-scene-marker vt-scene-marker-selected" : "vt-scene-marker"}
      data-testid="scene-marker"
      data-marker-id={marker.id}
      data-kind={marker.kind}
      stroke={colour}
    >
      {marker.reach !== null && marker.reach > 0 && <circle data-part="reach" cx={x} cy={y} r={marker.reach} fill="none" strokeDasharray="4 4" />}
      {marker.changedReach !== null && <circle data-part="changed-reach" cx={x} cy={y} r={marker.changedReach} fill="none" strokeDasharray="2 4" />}
      {marker.reach !== null &&
        marker.diagonalDegrees !== null &&
        [
          [1, 1],
          [1, -1],
          [-1, 1],
          [-1, -1],
        ].map(([sx, sy]) => {
          const a = ((marker.diagonalDegrees ?? 0) * Math.PI) / 180;
          const reach = marker.reach ?? 0;
          return <line key={`${sx}${sy}`} x1={x} y1={y} x2={x + sx * reach * Math.cos(a)} y2={y + sy * reach * Math.sin(a)} />;
        })}
      {marker.swipe && (
        <line
          data-part="swipe"
          x1={marker.swipe.start?.x ?? x}
          y1={marker.swipe.start?.y ?? y}
          x2={marker.swipe.end?.x ?? x}
          y2={marker.swipe.end?.y ?? y}
          strokeDasharray="6 3"
        />
      )}
      {marker.taps.map((tap, i) => (
        <circle key={i} data-part="macro-tap" cx={tap.x} cy={tap.y} r={Math.max(3, r / 4)} fill={colour} fillOpacity={0.6} />
      ))}
      <circle
        data-part="body"
        cx={x}
        cy={y}
        r={r}
        fill={colour}
        fillOpacity={0.22}
        strokeWidth={selected ? 3 : 1.5}
        strokeDasharray={(kDashes[marker.border] ?? []).join(" ") || undefined}
      />
      {marker.glyph.kind === "mouse" && <rect x={x - r * 0.3} y={y - r * 0.45} width={r * 0.6} height={r * 0.9} rx={r * 0.3} fill="none" stroke="#ffffff" />}
      {text !== "" && (
        <text x={x} y={y} fontSize={fontSize} textAnchor="middle" dominantBaseline="central" fill="#ffffff" stroke="none">
          {lines.map((line, i) => (
            <tspan key={i} x={x} dy={i === 0 ? `${(-(lines.length - 1) / 2) * 1.1}em` : "1.1em"}>
              {line}
            </tspan>
          ))}
        </text>
      )}
    </g>
  );
}

export function SceneSurface({ profile, sceneId, width, height, selectedId = null, children }: SceneSurfaceProps) {
  const { t } = useTranslation("mapping");
  const scene = activeScene(profile, sceneId);
  const baseMap = baseMapIdOf(scene);
  const surface = { width, height };
  const markers = sceneMarkers(scene, surface);
  return (
    <div className="vt-scene-surface" data-testid="scene-surface" style={{ width, height }}>
      {baseMap !== null && <BaseMapImage id={baseMap} variant="original" alt="" className="vt-scene-basemap" />}
      <svg className="vt-scene-markers" width={width} height={height} viewBox={`0 0 ${width} ${height}`}>
        {markers.map((marker, i) => (
          <MarkerShape key={`${i}:${marker.id}`} marker={marker} selected={marker.id === selectedId} typeLabel={t(`kinds.${marker.kind}`)} />
        ))}
      </svg>
      {children}
    </div>
  );
}
