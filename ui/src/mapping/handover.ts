// What the main window tells the mapping window about the game it starts: the engine's load
// payload (profile, active scene, phone screen size) and the phone's name. The two windows share
// browser storage, and a later write reaches the open mapping window through the storage event.
import { readKey, writeKey } from "../base/storage";
import { isRecord } from "../base/records";
import type { Profile } from "./sceneGeometry";

export const kMappingHandoverKey = "vokta.mappingProfile";

export interface MappingHandover {
  profile: Profile | null;
  activeSceneId: string | null;
  device: { width?: number; height?: number } | null;
  phone: string | null;
}

export const kNoHandover: MappingHandover = { profile: null, activeSceneId: null, device: null, phone: null };

export function handoverOf(payload: Record<string, unknown>, phone: string | null): MappingHandover {
  const size = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
  const width = size(payload.deviceWidth);
  const height = size(payload.deviceHeight);
  return {
    profile: isRecord(payload.config) ? payload.config : null,
    activeSceneId: typeof payload.activeSceneId === "string" ? payload.activeSceneId : null,
    device: width !== undefined || height !== undefined ? { width, height } : null,
    phone,
  };
}

export function publishMappingHandover(payload: Record<string, unknown>, phone: string | null): void {
  writeKey(kMappingHandoverKey, JSON.stringify(handoverOf(payload, phone)));
}

function parse(text: string | null): MappingHandover {
  if (text === null) return kNoHandover;
  try {
    const value: unknown = JSON.parse(text);
    if (!isRecord(value)) return kNoHandover;
    return {
      profile: isRecord(value.profile) ? value.profile : null,
      activeSceneId: typeof value.activeSceneId === "string" ? value.activeSceneId : null,
      device: isRecord(value.device) ? (value.device as MappingHandover["device"]) : null,
      phone: typeof value.phone === "string" ? value.phone : null,
    };
  } catch {
    return kNoHandover;
  }
}

export function readMappingHandover(): MappingHandover {
  return parse(readKey(kMappingHandoverKey));
}

export function onMappingHandover(handler: (handover: MappingHandover) => void): () => void {
  const changed = (e: StorageEvent) => {
    if (e.key === kMappingHandoverKey) handler(parse(e.newValue));
  };
  window.addEventListener("storage", changed);
  return () => window.removeEventListener("storage", changed);
}
