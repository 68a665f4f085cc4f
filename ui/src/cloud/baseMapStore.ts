// The user's base maps, the ordinary ones and the generated guides apart, with the phone
// uploads that arrive on their own; loaded once the session is ready and on identity changes.
import { bootLog } from "../base/bootLog";
import { listen } from "../ipc/bridge";
import { cloudCall } from "./cloudCall";
import { readError } from "../base/errors";
import { isRecord } from "../base/records";
import { Store } from "../base/store";
import { reloadForEachIdentity, type SessionStore } from "./sessionStore";

export interface BaseMap {
  id: string;
  source: string;
  originalFilename: string;
  contentType: string;
  sizeBytes: number;
  width: number;
  height: number;
  sha256: string;
  status: string;
  thumbnailStatus: string;
  thumbnailUrl: string | null;
  createdAt: string | null;
  updatedAt: string | null;
  downloadUrl?: string | null;
}

export type IngestNotice = null | { phase: "uploading" } | { phase: "error"; code: string | null };

export interface BaseMapState {
  status: "loading" | "ready" | "error";
  // the code of the lists' last failure, while the status is "error"
  errorCode: string | null;
  basemaps: BaseMap[];
  guideBasemaps: BaseMap[];
  ingestNotice: IngestNotice;
}

export interface DeleteResult {
  deleted: boolean;
  referenceCount: number;
}

export type ImageVariant = "thumbnail" | "original";

export const kLanUploadEvent = "vokta://lan-upload";
export const kGuideSource = "guide_generated";

export function isGuide(map: Pick<BaseMap, "source" | "originalFilename">): boolean {
  return map.source === kGuideSource || (map.originalFilename ?? "").toLowerCase().startsWith("guide-");
}

function uniqueById(maps: BaseMap[]): BaseMap[] {
  const seen = new Set<string>();
  return maps.filter((m) => !seen.has(m.id) && (seen.add(m.id), true));
}

export function splitLists(all: BaseMap[], guides: BaseMap[]): { basemaps: BaseMap[]; guideBasemaps: BaseMap[] } {
  return { basemaps: all.filter((m) => !isGuide(m)), guideBasemaps: uniqueById([...guides, ...all.filter(isGuide)]) };
}

export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export interface UploadFile {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export class BaseMapStore extends Store<BaseMapState> {
  private stops: Array<() => void> = [];
  private disposed = false;
  private loads = 0;

  constructor(private readonly session: SessionStore) {
    super({ status: "loading", errorCode: null, basemaps: [], guideBasemaps: [], ingestNotice: null });
  }

  start(): void {
    this.stops.push(reloadForEachIdentity(this.session, () => void this.reload()));
    listen<unknown>(kLanUploadEvent, (e) => this.onLanUpload(e.payload)).then(
      (stop) => (this.disposed ? stop() : this.stops.push(stop)),
      () => {},
    );
  }

  dispose(): void {
    this.disposed = true;
    for (const stop of this.stops) stop();
  }

  async reload(): Promise<void> {
    const load = ++this.loads;
    try {
      const [all, guides] = await Promise.all([
        cloudCall<BaseMap[]>("basemaps_list", { inbox: false }),
        cloudCall<BaseMap[]>("basemaps_list", { inbox: false, source: kGuideSource }),
      ]);
      if (load !== this.loads) return;
      const lists = splitLists(all, guides);
      bootLog("basemaps:loaded", { basemaps: lists.basemaps.length, guides: lists.guideBasemaps.length });
      this.update({ ...lists, status: "ready", errorCode: null });
    } catch (error) {
      if (load === this.loads) this.update({ status: "error", errorCode: readError(error).code });
    }
  }

  byId(id: string): BaseMap | undefined {
    return this.state.basemaps.find((m) => m.id === id) ?? this.state.guideBasemaps.find((m) => m.id === id);
  }

  async upload(file: UploadFile, source: string): Promise<BaseMap> {
    const dataBase64 = toBase64(new Uint8Array(await file.arrayBuffer()));
    const map = await cloudCall<BaseMap>("basemap_upload", { dataBase64, filename: file.name, source });
    this.ingest(map);
    return map;
  }

  ingest(map: BaseMap): void {
    const without = (list: BaseMap[]) => list.filter((m) => m.id !== map.id);
    if (isGuide(map)) this.update({ guideBasemaps: [map, ...without(this.state.guideBasemaps)], basemaps: without(this.state.basemaps) });
    else this.update({ basemaps: [map, ...without(this.state.basemaps)], guideBasemaps: without(this.state.guideBasemaps) });
  }

  async remove(id: string, confirm = false): Promise<DeleteResult> {
    const result = await cloudCall<DeleteResult>("basemap_delete", { baseMapId: id, confirm });
    if (result.deleted) {
      this.update({
        basemaps: this.state.basemaps.filter((m) => m.id !== id),
        guideBasemaps: this.state.guideBasemaps.filter((m) => m.id !== id),
      });
    }
    return result;
  }

  async imageDataUrl(id: string, variant: ImageVariant, force = false): Promise<string | null> {
    const answer = await cloudCall<{ dataUrl: string | null }>("basemap_cached_image", { baseMapId: id, variant, force });
    return answer?.dataUrl ?? null;
  }

  private onLanUpload(payload: unknown): void {
    if (!isRecord(payload)) return;
    if (payload.phase === "uploading") this.update({ ingestNotice: { phase: "uploading" } });
    else if (payload.phase === "done" && isRecord(payload.basemap)) {
      this.update({ ingestNotice: null });
      this.ingest(payload.basemap as unknown as BaseMap);
    } else if (payload.phase === "error") {
      this.update({ ingestNotice: { phase: "error", code: typeof payload.code === "string" ? payload.code : null } });
    }
  }
}

// The number of uses a refused delete reports.
export function referenceCountOf(error: unknown): number {
  const details = isRecord(error) && isRecord(error.details) ? error.details : {};
  return typeof details.referenceCount === "number" ? details.referenceCount : 0;
}
