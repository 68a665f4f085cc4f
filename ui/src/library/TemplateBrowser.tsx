// The template catalogue: filtered by category, each template with its cover and pictures, and
// imported as a new profile when this application can run it.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { RemoteImage, templateAssetKey, templateAssetUrl, templateCoverKey } from "../cloud";
import { useBaseMaps, useProfiles, useUpdate } from "../cloud";
import { cloudCall } from "../cloud";
import { readError } from "../base/errors";
import type { ProfileDetail } from "../cloud";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { kTemplateCategories, templateCompatible, templatePictures, type TemplateAsset } from "./libraryRules";
import { CloudListState, useCloudList } from "../cloud";
import { Notice, noticeOfError, useNoticedCall } from "../cloud";

export interface TemplateSummary {
  slug: string;
  title: string;
  subtitle: string;
  category: string;
  channels: string[];
  minClientVersion: string | null;
  coverThumbnailUrl: string | null;
  assetCount: number;
  updatedAt: string | null;
}

export interface TemplateDetail extends TemplateSummary {
  description: string;
  previewConfigData: unknown;
  assets: TemplateAsset[];
}

export function listTemplates(category: string | null): Promise<TemplateSummary[]> {
  return cloudCall<TemplateSummary[]>("profile_templates_list", category ? { filters: { category } } : {});
}

export function TemplateEntry({ template, onOpen }: { template: TemplateSummary; onOpen: () => void }) {
  const { t } = useTranslation("library");
  const { currentVersion } = useUpdate();
  const compatible = templateCompatible(currentVersion, template.minClientVersion);
  return (
    <button type="button" className="vt-card" data-testid={`template-${template.slug}`} onClick={onOpen}>
      <RemoteImage cacheKey={templateCoverKey(template.slug, template.updatedAt)} url={template.coverThumbnailUrl} alt={template.title} />
      <span className="vt-card-title vt-selectable">{template.title}</span>
      <span className="vt-chips">
        {template.channels.map((c) => (
          <span key={c} className="vt-chip">
            {t(`channels.${c}`, { defaultValue: c })}
          </span>
        ))}
        <span className="vt-chip">{t("templates.assets", { count: template.assetCount })}</span>
        {!compatible ? <span className="vt-chip vt-err">{t("templates.incompatible")}</span> : null}
      </span>
    </button>
  );
}

function Gallery({ template, pictures, start, onClose }: { template: TemplateDetail; pictures: TemplateAsset[]; start: number; onClose: () => void }) {
  const [at, setAt] = useState(start);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "ArrowRight") setAt((n) => (n + 1) % pictures.length);
      if (e.key === "ArrowLeft") setAt((n) => (n - 1 + pictures.length) % pictures.length);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [pictures.length]);
  const picture = pictures[at];
  return (
    <Modal open title={`${template.title} · ${at + 1}/${pictures.length}`} onClose={onClose} width="full" testId="template-gallery">
      <div className="vt-gallery">
        <RemoteImage
          cacheKey={templateAssetKey(template.slug, template.updatedAt, picture.assetKey, "original")}
          url={templateAssetUrl(picture, "original")}
          alt={picture.assetKey}
        />
      </div>
    </Modal>
  );
}

function TemplateView({ slug, onImported }: { slug: string; onImported: (profile: ProfileDetail) => void }) {
  const { t } = useTranslation("library");
  const { store } = useProfiles();
  const basemaps = useBaseMaps();
  const { currentVersion } = useUpdate();
  const [template, setTemplate] = useState<TemplateDetail | null>(null);
  const [name, setName] = useState("");
  const { busy, notice, setNotice, run } = useNoticedCall();
  const [gallery, setGallery] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    cloudCall<TemplateDetail>("profile_template_get", { slug }).then(
      (detail) => {
        if (!live) return;
        setTemplate(detail);
        setName(detail.title);
      },
      (error) => live && setNotice(noticeOfError(readError(error).code)),
    );
    return () => {
      live = false;
    };
  }, [slug, setNotice]);
  if (!template) return <Notice notice={notice} />;
  const compatible = templateCompatible(currentVersion, template.minClientVersion);
  const pictures = templatePictures(template);
  const importIt = () =>
    run(async () => {
      const profile = await store.importTemplate(slug, name.trim() || template.title);
      void basemaps.store.reload();
      onImported(profile);
    });
  return (
    <div data-testid="template-view">
      <div className="vt-card-title vt-selectable">{template.title}</div>
      <div className="vt-hint vt-selectable">{template.description}</div>
      <div className="vt-grid">
        {pictures.map((picture, index) => (
          <button key={picture.assetKey} type="button" className="vt-card" onClick={() => setGallery(index)}>
            <RemoteImage
              cacheKey={templateAssetKey(template.slug, template.updatedAt, picture.assetKey, "thumbnail")}
              url={templateAssetUrl(picture, "thumbnail")}
              alt={picture.assetKey}
            />
          </button>
        ))}
      </div>
      {!compatible ? <Notice notice={{ kind: "updateRequired" }} /> : null}
      <label className="vt-field">
        <span className="vt-field-label">{t("templates.importName")}</span>
        <input className="vt-input" data-testid="template-import-name" value={name} onChange={(e) => setName(e.currentTarget.value)} />
      </label>
      <Notice notice={notice} />
      <div className="vt-dialog-actions">
        <Button kind="primary" data-testid="template-import" disabled={busy || !compatible || name.trim() === ""} onClick={() => void importIt()}>
          {t("templates.import")}
        </Button>
      </div>
      {gallery !== null && pictures.length > 0 ? <Gallery template={template} pictures={pictures} start={gallery} onClose={() => setGallery(null)} /> : null}
    </div>
  );
}

export function TemplateBrowser({
  initialSlug,
  onClose,
  onImported,
}: {
  initialSlug?: string | null;
  onClose: () => void;
  onImported: (profile: ProfileDetail) => void;
}) {
  const { t } = useTranslation("library");
  const [category, setCategory] = useState<string | null>(null);
  const [open, setOpen] = useState<string | null>(initialSlug ?? null);
  const list = useCloudList(useCallback(() => listTemplates(category), [category]));
  const templates = list.entries;
  return (
    <Modal open title={t("templates.title")} onClose={onClose} width={760} testId="template-browser">
      {open ? (
        <>
          <Button onClick={() => setOpen(null)}>{t("wizard.back")}</Button>
          <TemplateView
            slug={open}
            onImported={(profile) => {
              onClose();
              onImported(profile);
            }}
          />
        </>
      ) : (
        <>
          <div className="vt-toolbar">
            {[null, ...kTemplateCategories].map((name) => (
              <Button key={name ?? "all"} active={category === name} data-testid={`template-category-${name ?? "all"}`} onClick={() => setCategory(name)}>
                {name ? t(`templates.categories.${name}`) : t("templates.all")}
              </Button>
            ))}
          </div>
          <CloudListState list={list} empty={t("templates.empty")} />
          <div className="vt-grid">
            {templates.map((template) => (
              <TemplateEntry key={template.slug} template={template} onOpen={() => setOpen(template.slug)} />
            ))}
          </div>
        </>
      )}
    </Modal>
  );
}
