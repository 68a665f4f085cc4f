// The profile library's rules: share-code texts, the new-profile document, the remembered
// platform of each profile, hidden redeemed codes and the order of a template's pictures.
import { readKey, writeKey } from "../base/storage";
import { isRecord } from "../base/records";
import { parseVersion, isLower } from "../cloud";
import type { Platform } from "../profile/profileModel";

export const kShareAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
export const kShareCodeLength = 12;
export const kMaxShareCodes = 5;
export const kPlatformsKey = "vokta.profile.targetPlatformById";
export const kHiddenRedeemedKey = "vokta.share.redeemed.hidden";
export const kTemplateCategories = ["fps", "moba", "productivity", "custom"] as const;

export type Channel = "keyboard" | "mouse" | "pad";

export function normaliseShareCode(typed: string): string {
  return [...typed.toLowerCase()]
    .filter((c) => kShareAlphabet.includes(c))
    .join("")
    .slice(0, kShareCodeLength);
}

export function groupCode(code: string): string {
  return (code.match(/.{1,4}/g) ?? []).join("-");
}

export function shownCode(record: { code: string; codeGrouped?: string }): string {
  return record.codeGrouped ? record.codeGrouped : groupCode(record.code);
}

export function platformOf(value: unknown): Platform {
  return value === "ios" ? "ios" : "android";
}

export function documentPlatform(configData: unknown): Platform {
  const settings = isRecord(configData) && isRecord(configData.globalSettings) ? configData.globalSettings : {};
  return platformOf(settings.targetPlatform);
}

export function readPlatforms(): Record<string, Platform> {
  try {
    const value: unknown = JSON.parse(readKey(kPlatformsKey) ?? "{}");
    if (!isRecord(value)) return {};
    return Object.fromEntries(Object.entries(value).map(([id, p]) => [id, platformOf(p)]));
  } catch {
    return {};
  }
}

export function rememberPlatform(profileId: string, platform: unknown): void {
  writeKey(kPlatformsKey, JSON.stringify({ ...readPlatforms(), [profileId]: platformOf(platform) }));
}

export function readHiddenRedeemed(): string[] {
  try {
    const value: unknown = JSON.parse(readKey(kHiddenRedeemedKey) ?? "[]");
    return Array.isArray(value) ? value.filter((c): c is string => typeof c === "string") : [];
  } catch {
    return [];
  }
}

export function hideRedeemed(code: string): void {
  const hidden = readHiddenRedeemed();
  if (!hidden.includes(code)) writeKey(kHiddenRedeemedKey, JSON.stringify([...hidden, code]));
}

// A template is offered when this application is at least its minimum version; a missing
// minimum is no limit, an unreadable one rules the template out.
export function templateCompatible(appVersion: string | null, minClientVersion: string | null | undefined): boolean {
  if (minClientVersion === null || minClientVersion === undefined) return true;
  if (!parseVersion(minClientVersion) || !parseVersion(appVersion)) return false;
  return !isLower(appVersion, minClientVersion);
}

export interface TemplateAsset {
  assetKey: string;
  contentType: string;
  width: number;
  height: number;
  thumbnailUrl: string | null;
  originalUrl: string | null;
}

function guideKeysOf(previewConfigData: unknown): Set<string> {
  const keys = new Set<string>();
  const scenes = isRecord(previewConfigData) && Array.isArray(previewConfigData.scenes) ? previewConfigData.scenes : [];
  for (const scene of scenes) {
    if (!isRecord(scene)) continue;
    for (const list of [scene.guideImageTemplates, scene.guideImages]) {
      if (!Array.isArray(list)) continue;
      for (const entry of list) {
        if (!isRecord(entry)) continue;
        if (Array.isArray(entry.guideAssetKeys)) entry.guideAssetKeys.forEach((k) => typeof k === "string" && keys.add(k));
        for (const k of [entry.guideAssetKey, entry.guideAssetId]) if (typeof k === "string") keys.add(k);
      }
    }
  }
  return keys;
}

// The template's guide pictures first, then its others, each once and only with an address.
export function templatePictures(detail: { previewConfigData: unknown; assets: TemplateAsset[] }): TemplateAsset[] {
  const guides = guideKeysOf(detail.previewConfigData);
  const withUrl = detail.assets.filter((a) => a.thumbnailUrl || a.originalUrl);
  const ordered = [...withUrl.filter((a) => guides.has(a.assetKey)), ...withUrl.filter((a) => !guides.has(a.assetKey))];
  const seen = new Set<string>();
  return ordered.filter((a) => !seen.has(a.assetKey) && (seen.add(a.assetKey), true));
}
