// The update offer: the versions known at start, the offer check once the session is ready, the
// manual check, the snooze and the download the update dialog drives.
import { readKey, writeKey } from "../base/storage";
import { invoke, listen } from "../ipc/bridge";
import { openUrl } from "../ipc/opener";
import { cloudCall } from "./cloudCall";
import { readError } from "../base/errors";
import { isRecord } from "../base/records";
import { Store } from "../base/store";
import type { SessionStore } from "./sessionStore";
import { compareVersionTexts, isLower } from "./versionOrder";

export interface AppUpdateInfo {
  versionName: string;
  url: string;
  size: number;
  md5: string;
  force: boolean;
  contentType: number;
  notices: string;
}

export type CheckState = "idle" | "checking" | "found" | "upToDate" | "error";

export type DownloadState =
  { phase: "idle" } | { phase: "downloading"; received: number; total: number } | { phase: "verifying" } | { phase: "error"; code: string };

export interface UpdateState {
  currentVersion: string | null;
  newestVersion: string | null;
  websiteUrl: string;
  hasUpdate: boolean;
  checkState: CheckState;
  pendingUpdate: AppUpdateInfo | null;
  dialogOpen: boolean;
  download: DownloadState;
}

export const kSnoozeKey = "vokta.update.snooze";
export const kAppUpdateEvent = "vokta://app-update";
export const kDefaultWebsite = "https://vokta.app/";
const kSnoozeMs = 3 * 24 * 60 * 60 * 1000;

export function readSnooze(): { versionName: string; snoozeUntil: number } | null {
  try {
    const value: unknown = JSON.parse(readKey(kSnoozeKey) ?? "");
    if (isRecord(value) && typeof value.versionName === "string" && typeof value.snoozeUntil === "number") {
      return { versionName: value.versionName, snoozeUntil: value.snoozeUntil };
    }
  } catch {
    // no snooze
  }
  return null;
}

export function isSnoozed(update: AppUpdateInfo, now: number): boolean {
  const snooze = readSnooze();
  return snooze !== null && snooze.versionName === update.versionName && now < snooze.snoozeUntil;
}

export function websiteUrlOf(bootstrap: Record<string, unknown> | null): string {
  const config = bootstrap && isRecord(bootstrap.config) ? bootstrap.config : {};
  const raw = config["app.websiteUrl"];
  if (typeof raw === "string") {
    try {
      const url = new URL(raw.trim());
      if (url.protocol === "http:" || url.protocol === "https:") return raw.trim();
    } catch {
      // not an address
    }
  }
  return kDefaultWebsite;
}

export function newestVersionOf(bootstrap: Record<string, unknown> | null): string | null {
  const api = bootstrap && isRecord(bootstrap.api) ? bootstrap.api : {};
  const text = typeof api.latestClientVersion === "string" ? api.latestClientVersion.trim() : "";
  return text === "" ? null : text;
}

// What a manual check offers: the website when the cloud knows a newer version than its
// package, the package when there is one, else nothing.
export function offerKind(current: string | null, newest: string | null, answered: string | null): "website" | "package" | "upToDate" {
  if (isLower(current, newest)) {
    if (answered === null) return "website";
    const order = compareVersionTexts(answered, newest);
    if (order === null || order < 0) return "website";
  }
  return answered !== null ? "package" : "upToDate";
}

export function progressPercent(received: number, total: number): number | null {
  return total > 0 ? Math.min(100, Math.round((received / total) * 100)) : null;
}

export class UpdateStore extends Store<UpdateState> {
  private offered = false;
  private stopSession: (() => void) | undefined;
  private stopDownload: (() => void) | undefined;

  constructor(
    private readonly session: SessionStore,
    private readonly now: () => number = Date.now,
  ) {
    super({
      currentVersion: null,
      newestVersion: null,
      websiteUrl: kDefaultWebsite,
      hasUpdate: false,
      checkState: "idle",
      pendingUpdate: null,
      dialogOpen: false,
      download: { phase: "idle" },
    });
  }

  start(): void {
    invoke<unknown>("app_version").then(
      (answer) => this.setVersions({ currentVersion: typeof answer === "string" && answer !== "" ? answer : null }),
      () => this.setVersions({ currentVersion: null }),
    );
    const follow = () => {
      const { bootstrap, status } = this.session.getState();
      const newestVersion = newestVersionOf(bootstrap);
      const websiteUrl = websiteUrlOf(bootstrap);
      if (newestVersion !== this.state.newestVersion || websiteUrl !== this.state.websiteUrl) {
        this.setVersions({ newestVersion, websiteUrl });
      }
      if (status === "ready" && !this.offered) {
        this.offered = true;
        void this.offerAtStart();
      }
    };
    this.stopSession = this.session.subscribe(follow);
    follow();
  }

  dispose(): void {
    this.stopSession?.();
    this.stopDownload?.();
  }

  async checkNow(): Promise<void> {
    this.update({ checkState: "checking" });
    let answer: AppUpdateInfo | null;
    try {
      answer = await cloudCall<AppUpdateInfo | null>("app_update_check");
    } catch {
      if (this.state.hasUpdate) await this.openWebsite();
      else this.update({ checkState: "error" });
      return;
    }
    const kind = offerKind(this.state.currentVersion, this.state.newestVersion, answer?.versionName ?? null);
    if (kind === "package" && answer) {
      this.update({ checkState: "found", pendingUpdate: answer, dialogOpen: true, download: { phase: "idle" } });
    } else if (kind === "website") {
      await this.openWebsite();
    } else {
      this.update({ checkState: "upToDate" });
    }
  }

  snooze(): void {
    const update = this.state.pendingUpdate;
    if (update) writeKey(kSnoozeKey, JSON.stringify({ versionName: update.versionName, snoozeUntil: this.now() + kSnoozeMs }));
    this.closeDialog();
  }

  closeDialog(): void {
    this.update({ dialogOpen: false });
  }

  async startDownload(): Promise<void> {
    const update = this.state.pendingUpdate;
    if (!update) return;
    this.stopDownload?.();
    this.update({ download: { phase: "downloading", received: 0, total: update.size } });
    const stop = await listen<unknown>(kAppUpdateEvent, (e) => this.onDownloadEvent(e.payload)).catch(() => undefined);
    this.stopDownload = stop;
    try {
      await invoke("app_update_download", {
        args: { url: update.url, expectedMd5: update.md5, expectedSize: update.size, versionName: update.versionName },
      });
    } catch (error) {
      this.endDownload({ phase: "error", code: readError(error).code });
    }
  }

  private onDownloadEvent(payload: unknown): void {
    if (!isRecord(payload)) return;
    const download = this.state.download;
    if (payload.kind === "progress" && download.phase === "downloading") {
      const received = typeof payload.received === "number" ? payload.received : download.received;
      const total = typeof payload.total === "number" && payload.total > 0 ? payload.total : download.total;
      this.update({ download: { phase: "downloading", received, total } });
    } else if (payload.kind === "done") {
      this.endDownload({ phase: "verifying" });
    } else if (payload.kind === "error") {
      this.endDownload({ phase: "error", code: typeof payload.code === "string" && payload.code !== "" ? payload.code : "unknown" });
    }
  }

  private endDownload(download: DownloadState): void {
    this.stopDownload?.();
    this.stopDownload = undefined;
    this.update({ download });
  }

  private async offerAtStart(): Promise<void> {
    try {
      const answer = await cloudCall<AppUpdateInfo | null>("app_update_check");
      if (answer && (answer.force || !isSnoozed(answer, this.now()))) {
        this.update({ pendingUpdate: answer, dialogOpen: true, download: { phase: "idle" } });
      }
    } catch {
      // the offer waits for the next start or a manual check
    }
  }

  private async openWebsite(): Promise<void> {
    try {
      await openUrl(this.state.websiteUrl);
      this.update({ checkState: "found" });
    } catch {
      this.update({ checkState: "error" });
    }
  }

  private setVersions(change: Partial<UpdateState>): void {
    const next = { ...this.state, ...change };
    this.update({ ...change, hasUpdate: isLower(next.currentVersion, next.newestVersion) });
  }
}
