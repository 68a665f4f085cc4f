// Pictures from the desktop's image caches, as data URLs: the cloud's images are never fetched
// by the page itself. A picture that fails to decode is fetched once more past the cache.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import { useBaseMaps } from "./CloudProvider";
import type { ImageVariant } from "./baseMapStore";
import { useLatest } from "../base/useLatest";

export type ImageLoader = (force: boolean) => Promise<string | null>;

// `missing`: the placeholder's word for a picture that could not be had, if it has one.
export function CachedImage({
  load,
  reloadKey,
  alt,
  className,
  missing,
}: {
  load: ImageLoader;
  reloadKey: string;
  alt: string;
  className?: string;
  missing?: string;
}) {
  const [shown, setShown] = useState<string | null>(null);
  const [forced, setForced] = useState(false);
  // the loader changes with every render; its key says when it means another picture
  const latestLoad = useLatest(load);
  useEffect(() => {
    let live = true;
    setShown(null);
    setForced(false);
    latestLoad.current(false).then(
      (url) => live && setShown(url),
      () => live && setShown(null),
    );
    return () => {
      live = false;
    };
  }, [reloadKey, latestLoad]);
  const onError = () => {
    setShown(null);
    if (forced) return;
    setForced(true);
    load(true).then(setShown, () => setShown(null));
  };
  if (!shown) {
    return (
      <div className={["vt-image-placeholder", className ?? ""].join(" ").trim()} data-testid="image-placeholder">
        {missing ? <span className="vt-hint vt-image-missing">{missing}</span> : null}
      </div>
    );
  }
  return <img className={className} src={shown} alt={alt} onError={onError} draggable={false} />;
}

export function RemoteImage({ cacheKey, url, alt, className }: { cacheKey: string; url: string | null; alt: string; className?: string }) {
  const { t } = useTranslation("library");
  // the desktop fetches pictures only over https (plain http only from this computer)
  const insecure = url !== null && /^http:\/\//i.test(url) && !/^http:\/\/(127\.0\.0\.1|localhost|\[::1\])[:/]/i.test(url);
  const load: ImageLoader = async (force) => {
    const answer = await invoke<{ dataUrl: string | null } | null>("remote_image_cached", { args: { cacheKey, url, force } });
    return answer?.dataUrl ?? null;
  };
  return (
    <CachedImage load={load} reloadKey={`${cacheKey}\n${url ?? ""}`} alt={alt} className={className} missing={insecure ? t("insecureImage") : undefined} />
  );
}

export function BaseMapImage({ id, variant = "thumbnail", alt, className }: { id: string; variant?: ImageVariant; alt: string; className?: string }) {
  const { store } = useBaseMaps();
  return <CachedImage load={(force) => store.imageDataUrl(id, variant, force)} reloadKey={`${id}:${variant}`} alt={alt} className={className} />;
}

function keyPart(text: string | null | undefined): string {
  if (text === null || text === undefined) return "na";
  return text.replace(/[^A-Za-z0-9_.-]/g, "_").slice(0, 80);
}

export function templateCoverKey(slug: string, updatedAt: string | null): string {
  return `template-${keyPart(slug)}-${keyPart(updatedAt)}-cover`;
}

export function templateAssetKey(slug: string, updatedAt: string | null, assetKey: string, variant: ImageVariant): string {
  return `template-${keyPart(slug)}-${keyPart(updatedAt)}-asset-${keyPart(assetKey)}-${variant}`;
}

export function templateAssetUrl(asset: { thumbnailUrl: string | null; originalUrl: string | null }, variant: ImageVariant): string | null {
  return variant === "thumbnail" ? (asset.thumbnailUrl ?? asset.originalUrl) : (asset.originalUrl ?? asset.thumbnailUrl);
}
