// The inbox's rules: which files may be uploaded, how base maps are grouped by resolution, the
// size and age texts, and the change that adds a base map to a scene.
import { isRecord } from "../base/records";
import type { BaseMap } from "../cloud";
import { fallbackDocument, type ProfileDetail, type ProfileDocument } from "../cloud";

export const kUploadTypes = ["png", "jpg", "jpeg", "webp"];
export const kMaxUploadBytes = 8 * 1024 * 1024;
export const kPickerAccept = "image/png,image/jpeg,image/webp";

export function uploadProblem(file: { name: string; size: number }): string | null {
  const dot = file.name.lastIndexOf(".");
  const extension = dot < 0 ? null : file.name.slice(dot + 1).toLowerCase();
  if (extension === null || !kUploadTypes.includes(extension)) return "basemap_unsupported_type";
  if (file.size > kMaxUploadBytes) return "basemap_too_large";
  return null;
}

// Dropped files of a known type other than an image are not taken.
export function takesDropped(file: { type: string }): boolean {
  return file.type === "" || file.type.startsWith("image/");
}

function timeOf(text: string | null): number {
  const value = text === null ? Number.NaN : Date.parse(text);
  return Number.isNaN(value) ? 0 : value;
}

export interface ResolutionGroup {
  width: number;
  height: number;
  items: BaseMap[];
}

export function groupByResolution(maps: readonly BaseMap[]): ResolutionGroup[] {
  const groups = new Map<string, ResolutionGroup>();
  for (const map of maps) {
    const key = `${map.width}x${map.height}`;
    const group = groups.get(key) ?? { width: map.width, height: map.height, items: [] };
    group.items.push(map);
    groups.set(key, group);
  }
  const sorted = [...groups.values()].map((g) => ({ ...g, items: [...g.items].sort((a, b) => timeOf(b.createdAt) - timeOf(a.createdAt)) }));
  return sorted.sort((a, b) => timeOf(b.items[0].createdAt) - timeOf(a.items[0].createdAt));
}

// The size in the largest unit of GB, MB or KB that fits: one decimal below 10, none above.
export function sizeText(bytes: number): string {
  const units: Array<[string, number]> = [
    ["GB", 1024 ** 3],
    ["MB", 1024 ** 2],
    ["KB", 1024],
  ];
  for (const [unit, size] of units) {
    if (bytes >= size) {
      const value = bytes / size;
      return `${value < 10 ? (Math.round(value * 10) / 10).toString() : Math.round(value).toString()} ${unit}`;
    }
  }
  return `${Math.max(0, Math.floor(bytes))} B`;
}

export type Age = { unit: "now" } | { unit: "minutes" | "hours" | "days"; count: number };

export function ageOf(createdAt: string | null, now: number): Age {
  const seconds = Math.max(0, (now - timeOf(createdAt)) / 1000);
  if (seconds < 60) return { unit: "now" };
  if (seconds < 3600) return { unit: "minutes", count: Math.floor(seconds / 60) };
  if (seconds < 86400) return { unit: "hours", count: Math.floor(seconds / 3600) };
  return { unit: "days", count: Math.floor(seconds / 86400) };
}

// The profile's document with the base map in the scene: listed once, and its default when the
// scene had none.
export function withBaseMapInScene(profile: ProfileDetail, sceneId: string, baseMapId: string): ProfileDocument {
  const document = isRecord(profile.configData) ? profile.configData : fallbackDocument(profile, true);
  const scenes = (Array.isArray(document.scenes) ? document.scenes : []).map((scene) => {
    if (!isRecord(scene) || scene.id !== sceneId) return scene;
    const ids = Array.isArray(scene.baseMapIds) ? scene.baseMapIds : [];
    return {
      ...scene,
      baseMapIds: ids.includes(baseMapId) ? ids : [...ids, baseMapId],
      defaultBaseMapId: typeof scene.defaultBaseMapId === "string" && scene.defaultBaseMapId !== "" ? scene.defaultBaseMapId : baseMapId,
    };
  });
  return { ...document, scenes };
}

interface ProfileAccess {
  getDetail(profileId: string): Promise<ProfileDetail>;
  save(profileId: string, baseVersion: number, document: ProfileDocument): Promise<ProfileDetail>;
}

// Saves the scene with the base map; a save that lost a race with another change is made once
// more on the profile read again.
export async function addToScene(profiles: ProfileAccess, profile: ProfileDetail, sceneId: string, baseMapId: string): Promise<ProfileDetail> {
  const attempt = (current: ProfileDetail) => profiles.save(current.id, current.currentVersion ?? 1, withBaseMapInScene(current, sceneId, baseMapId));
  try {
    return await attempt(profile);
  } catch (error) {
    if (!isRecord(error) || error.code !== "version_conflict") throw error;
    return attempt(await profiles.getDetail(profile.id));
  }
}
