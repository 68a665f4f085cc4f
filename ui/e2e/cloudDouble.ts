// The cloud commands of the bridge double, answering from recorded payloads: profiles, base maps
// and share codes change as the commands that change them are called.
import answers from "./fixtures/cloud-answers.json";

type Args = Record<string, unknown>;
const inner = (args: Args) => (args.args ?? {}) as Record<string, unknown>;
const summary = (profile: Record<string, unknown>) => {
  const { configData: _, ...rest } = profile;
  return rest;
};

// A base map's picture: a busy scene drawn here, so that a guide drawn on it has real content.
function sceneDataUrl(width: number, height: number): string {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d") as CanvasRenderingContext2D;
  const gradient = context.createLinearGradient(0, 0, width, height);
  gradient.addColorStop(0, "#1e3a8a");
  gradient.addColorStop(1, "#f59e0b");
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
  let seed = 7;
  for (let i = 0; i < 4000; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    context.fillStyle = `hsl(${seed % 360}, 70%, ${30 + (seed % 40)}%)`;
    context.fillRect(seed % width, (seed >> 8) % height, 6 + (seed % 30), 6 + ((seed >> 4) % 30));
  }
  return canvas.toDataURL("image/png");
}

export function cloudCommands(): Record<string, (args: Args) => unknown> {
  const profiles = answers.profiles.map((p) => ({ ...p })) as Array<Record<string, unknown>>;
  const basemaps = answers.basemaps.map((m) => ({ ...m })) as Array<Record<string, unknown>>;
  let identity: unknown = answers.session_ensure;
  let uploads = 0;
  const pictures = new Map<string, string>();
  const added = (profile: Record<string, unknown>) => {
    profiles.unshift({ ...profile });
    return profile;
  };
  return {
    session_bootstrap: () => answers.session_bootstrap,
    session_ensure: () => identity,
    auth_login_username: () => (identity = answers.auth_login_username),
    auth_logout: () => (identity = answers.auth_logout),
    app_update_check: () => null,
    profiles_list: () => profiles.map(summary),
    profile_get: (args) => {
      const found = profiles.find((p) => p.id === inner(args).profileId);
      if (!found) throw { code: "not_found", status: 404, traceId: "tr-1", developerMessage: "no such profile" };
      return found;
    },
    profile_save: (args) => {
      const at = profiles.findIndex((p) => p.id === inner(args).profileId);
      profiles[at] = { ...profiles[at], configData: inner(args).config, currentVersion: Number(inner(args).baseVersion) + 1 };
      return profiles[at];
    },
    profile_create: (args) => {
      const config = inner(args).config as Record<string, unknown>;
      return added({ ...summary(answers.profiles[1]), id: `prf_new${profiles.length}`, name: config.name, channels: config.channels, configData: config });
    },
    profile_templates_list: () => answers.profile_templates_list,
    profile_template_get: () => answers.profile_template_get,
    profile_template_import: (args) => added({ ...answers.profile_template_import, name: inner(args).name }),
    profile_share_code_redeem: (args) => {
      if (inner(args).code !== "ab3def4ghj5k") throw { code: "share_code_not_found", status: 404, traceId: "tr-2", developerMessage: "unknown code" };
      return added({ ...answers.profile_share_code_redeem });
    },
    profile_share_codes_redeemed: () => answers.profile_share_codes_redeemed,
    profile_share_codes_mine: () => answers.profile_share_codes_mine,
    profile_share_codes_list: () => answers.profile_share_codes_list,
    basemaps_list: (args) => (inner(args).source === "guide_generated" ? basemaps.filter((m) => m.source === "guide_generated") : basemaps),
    basemap_upload: (args) => {
      const { dataBase64, filename, source } = inner(args) as { dataBase64: string; filename: string; source: string };
      const id = `bm_up${++uploads}`;
      const type = String(filename).toLowerCase().endsWith(".webp") ? "image/webp" : "image/jpeg";
      pictures.set(id, `data:${type};base64,${dataBase64}`);
      const map = {
        ...answers.basemaps[0],
        id,
        source,
        originalFilename: filename,
        contentType: type,
        sizeBytes: Math.floor((dataBase64.length * 3) / 4),
        createdAt: new Date().toISOString(),
      };
      basemaps.unshift(map);
      return map;
    },
    basemap_cached_image: (args) => {
      const id = String(inner(args).baseMapId);
      const map = basemaps.find((m) => m.id === id);
      if (!pictures.has(id) && map) pictures.set(id, sceneDataUrl(Number(map.width), Number(map.height)));
      const dataUrl = pictures.get(id) ?? null;
      return { baseMapId: id, dataUrl, mimeType: dataUrl ? dataUrl.slice(5, dataUrl.indexOf(";")) : null, cacheHit: true };
    },
    remote_image_cached: (args) => ({ cacheKey: inner(args).cacheKey, dataUrl: sceneDataUrl(320, 180), mimeType: "image/png", cacheHit: false }),
  };
}
