// Profiles kept in files on this computer, without the cloud: the desktop program reads and
// atomically replaces them in its profile folder, and the web app remembers which ones were
// opened (newest first) so that Home lists them after a restart. A remembered file that is gone
// or no longer holds a profile stays listed, marked as such.
import type { TFunction } from "i18next";
import { readKey, writeKey } from "../base/storage";
import { readError } from "../base/errors";
import { invoke } from "../ipc/bridge";
import { readProfile, type RefusalReason } from "../play";
import type { FileLimit } from "../profile/fileLimits";
import type { Doc } from "../profile/profileModel";

export const kLocalProfilesKey = "vokta.localProfiles";
export const kLocalPrefix = "local:";
const kRemembered = 12;

export interface RememberedFile {
  file: string;
  name: string;
}

export type LocalReading = { state: "ok"; document: Doc } | { state: "missing" } | { state: "broken"; reason: string };

// The codes of a file past a profile file's bounds: the desktop program's for its size cap, and
// the web app's own for nesting it refuses before parsing.
const kLimitCodes: Record<FileLimit, string> = { tooLarge: "local_profile_too_large", tooDeep: "local_profile_too_deep" };

// The code a refused reading is listed with.
export function refusalCode(reason: RefusalReason): string {
  if (reason.kind === "text") return reason.text;
  if (reason.kind === "limit") return kLimitCodes[reason.limit];
  return "not_profile";
}

// A broken reading's reason as shown: a bound's own sentence, any other code as it is.
export function brokenText(t: TFunction<"editor">, reason: string): string {
  const limit = (Object.keys(kLimitCodes) as FileLimit[]).find((key) => kLimitCodes[key] === reason);
  return limit ? t(`fileLimit.${limit}`) : reason;
}

export function isLocalId(profileId: string | null): boolean {
  return profileId !== null && profileId.startsWith(kLocalPrefix);
}

export function localId(file: string): string {
  return `${kLocalPrefix}${file}`;
}

export function fileOfLocalId(profileId: string): string {
  return profileId.slice(kLocalPrefix.length);
}

// The name a local profile was last saved under, for an editor id of a local profile.
export function localProfileName(profileId: string | null): string | null {
  if (!isLocalId(profileId)) return null;
  const file = fileOfLocalId(profileId as string);
  return remembered().find((e) => e.file === file)?.name ?? file;
}

export function remembered(): RememberedFile[] {
  try {
    const parsed: unknown = JSON.parse(readKey(kLocalProfilesKey) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.filter((e): e is RememberedFile => e !== null && typeof e === "object" && typeof e.file === "string" && typeof e.name === "string");
  } catch {
    return [];
  }
}

export function remember(file: string, name: string): void {
  const list = [{ file, name }, ...remembered().filter((e) => e.file !== file)].slice(0, kRemembered);
  writeKey(kLocalProfilesKey, JSON.stringify(list));
}

export function forget(file: string): void {
  writeKey(kLocalProfilesKey, JSON.stringify(remembered().filter((e) => e.file !== file)));
}

// A file name of the profile folder: letters, digits, "-" and "_" from the profile's name, and a
// short random part so that two profiles of one name do not meet.
export function fileNameFor(name: string, random: string): string {
  const stem = name
    .normalize("NFKD")
    .replace(/[^A-Za-z0-9_-]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40);
  return `${stem || "profile"}-${random}.json`;
}

export function profileText(document: Doc): string {
  return `${JSON.stringify(document, null, 2)}\n`;
}

export async function readLocal(file: string): Promise<LocalReading> {
  let text: string;
  try {
    const answer = (await invoke("local_profile_read", { args: { file } })) as { text?: unknown } | null;
    if (typeof answer?.text !== "string") return { state: "broken", reason: "local_profile_read_failed" };
    text = answer.text;
  } catch (error) {
    const code = readError(error).code;
    return code === "local_profile_missing" ? { state: "missing" } : { state: "broken", reason: code };
  }
  const reading = readProfile(text, file);
  if ("profile" in reading) return { state: "ok", document: reading.profile.document };
  return { state: "broken", reason: refusalCode(reading.reason) };
}

export async function writeLocal(file: string, document: Doc): Promise<void> {
  await invoke("local_profile_write", { args: { file, text: profileText(document) } });
}
