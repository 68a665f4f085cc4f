// The user's cloud profiles and the active one, remembered per identity; loaded once the
// session is ready and again whenever the identity changes.
import { bootLog } from "../base/bootLog";
import { readKey, removeKey, writeKey } from "../base/storage";
import { cloudCall } from "./cloudCall";
import { readError } from "../base/errors";
import { isRecord } from "../base/records";
import { Store } from "../base/store";
import { identityKey, reloadForEachIdentity, type SessionStore } from "./sessionStore";
import { withMinClientVersion } from "./versionOrder";

export interface ProfileSummary {
  id: string;
  name: string;
  appName?: string;
  packageName?: string;
  channels: string[];
  status?: string;
  currentVersion: number | null;
  currentVersionId: string | null;
  configSchemaVersion: string;
  minClientVersion: string | null;
  createdAt: string | null;
  updatedAt: string | null;
}

export type ProfileDocument = Record<string, unknown>;

export interface ProfileDetail extends ProfileSummary {
  configData: ProfileDocument | null;
}

export interface ProfileState {
  status: "loading" | "ready" | "error";
  profiles: ProfileSummary[];
  activeProfileId: string | null;
  // the code of the list's last failure, while the status is "error"
  errorCode?: string | null;
}

export const kActiveProfileKey = "vokta.activeProfileId";

export function activeProfileStorageKey(identity: string): string {
  return `${kActiveProfileKey}.${identity}`;
}

function dateOf(text: string | null | undefined): number {
  const value = typeof text === "string" ? Date.parse(text) : Number.NaN;
  return Number.isNaN(value) ? Number.NEGATIVE_INFINITY : value;
}

export function mostRecentlyUpdated(profiles: readonly ProfileSummary[]): string | null {
  let best: ProfileSummary | null = null;
  for (const profile of profiles) {
    if (best === null || dateOf(profile.updatedAt) > dateOf(best.updatedAt)) best = profile;
  }
  return best?.id ?? null;
}

export function chooseActiveProfile(profiles: readonly ProfileSummary[], current: string | null, remembered: string | null): string | null {
  const listed = (id: string | null) => id !== null && profiles.some((p) => p.id === id);
  if (listed(current)) return current;
  if (listed(remembered)) return remembered;
  return mostRecentlyUpdated(profiles);
}

export function summaryOf(profile: ProfileDetail | ProfileSummary): ProfileSummary {
  const { configData: _, ...summary } = profile as ProfileDetail;
  return summary;
}

// The document a profile without one is edited as.
export function fallbackDocument(profile: ProfileSummary, withId = false): ProfileDocument {
  return {
    schemaVersion: profile.configSchemaVersion || "1.0",
    ...(withId ? { profileId: profile.id } : {}),
    name: profile.name,
    channels: profile.channels,
    scenes: [],
  };
}

export class ProfileStore extends Store<ProfileState> {
  private stopSession: (() => void) | undefined;
  private loads = 0;

  constructor(private readonly session: SessionStore) {
    super({ status: "loading", profiles: [], activeProfileId: null });
  }

  start(): void {
    this.stopSession = reloadForEachIdentity(this.session, () => void this.reload());
  }

  dispose(): void {
    this.stopSession?.();
  }

  private get storageKey(): string {
    return activeProfileStorageKey(identityKey(this.session.getState().session));
  }

  async reload(): Promise<void> {
    const load = ++this.loads;
    try {
      const profiles = await cloudCall<ProfileSummary[]>("profiles_list");
      if (load !== this.loads) return;
      bootLog("profiles:loaded", { count: profiles.length });
      const chosen = chooseActiveProfile(profiles, this.state.activeProfileId, readKey(this.storageKey));
      this.update({ profiles, status: "ready", errorCode: null });
      this.setActiveProfileId(chosen);
    } catch (error) {
      if (load === this.loads) this.update({ status: "error", errorCode: readError(error).code });
    }
  }

  setActiveProfileId(id: string | null): void {
    if (id === null) removeKey(this.storageKey);
    else writeKey(this.storageKey, id);
    this.update({ activeProfileId: id });
  }

  getDetail(profileId: string): Promise<ProfileDetail> {
    return cloudCall<ProfileDetail>("profile_get", { profileId });
  }

  async create(document: ProfileDocument): Promise<ProfileDetail> {
    const config = withMinClientVersion(document);
    return this.added(await cloudCall<ProfileDetail>("profile_create", { config }));
  }

  async save(profileId: string, baseVersion: number, document: ProfileDocument): Promise<ProfileDetail> {
    const config = withMinClientVersion(document);
    const saved = await cloudCall<ProfileDetail>("profile_save", { profileId, baseVersion, config });
    this.update({ profiles: this.state.profiles.map((p) => (p.id === saved.id ? summaryOf(saved) : p)) });
    return saved;
  }

  async duplicate(profileId: string): Promise<ProfileDetail> {
    return this.added(await cloudCall<ProfileDetail>("profile_duplicate", { profileId }));
  }

  async importTemplate(slug: string, name: string): Promise<ProfileDetail> {
    return this.added(await cloudCall<ProfileDetail>("profile_template_import", { slug, name }));
  }

  async redeemShareCode(code: string, name: string): Promise<ProfileDetail> {
    return this.added(await cloudCall<ProfileDetail>("profile_share_code_redeem", { code, name }));
  }

  async remove(profileId: string): Promise<void> {
    await cloudCall("profile_delete", { profileId });
    const profiles = this.state.profiles.filter((p) => p.id !== profileId);
    this.update({ profiles });
    if (this.state.activeProfileId === profileId) this.setActiveProfileId(mostRecentlyUpdated(profiles));
  }

  async rename(profileId: string, name: string): Promise<ProfileDetail> {
    const profile = await this.getDetail(profileId);
    const document = isRecord(profile.configData) ? profile.configData : fallbackDocument(profile);
    return this.save(profileId, profile.currentVersion ?? 1, { ...document, name });
  }

  private added(profile: ProfileDetail): ProfileDetail {
    const summary = summaryOf(profile);
    this.update({ profiles: [summary, ...this.state.profiles.filter((p) => p.id !== summary.id)] });
    this.setActiveProfileId(summary.id);
    return profile;
  }
}
