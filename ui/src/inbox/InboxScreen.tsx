// The inbox: uploads from the PC and the phone, the base maps grouped by resolution, adding one
// to a scene, and deleting one.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { BaseMapImage } from "../cloud";
import { useBaseMaps } from "../cloud";
import { readError } from "../base/errors";
import { referenceCountOf, type BaseMap } from "../cloud";
import { errorText } from "../cloud";
import { CloudListState } from "../cloud";
import { useAgo } from "./useAgo";
import { Button } from "../ui/primitives";
import { AddToSceneDialog } from "./AddToSceneDialog";
import { DropZone } from "./DropZone";
import { groupByResolution, sizeText } from "./inboxRules";
import { PhoneUploadDialog } from "./PhoneUploadDialog";
import { ConfirmDelete } from "../ui/ConfirmDelete";

function Groups({ maps, onAdd, onDelete }: { maps: BaseMap[]; onAdd?: (map: BaseMap) => void; onDelete: (map: BaseMap) => void }) {
  const { t } = useTranslation("inbox");
  const ago = useAgo();
  return (
    <>
      {groupByResolution(maps).map((group) => (
        <div key={`${group.width}x${group.height}`} data-testid={`group-${group.width}x${group.height}`}>
          <div className="vt-section-title">
            {t("resolution", { width: group.width, height: group.height })} · {group.items.length}
          </div>
          <div className="vt-grid">
            {group.items.map((map, index) => (
              <div key={map.id} className="vt-card" data-testid={`basemap-${map.id}`}>
                <BaseMapImage id={map.id} alt={map.originalFilename} />
                <div className="vt-row">
                  <span className="vt-card-title vt-selectable">{map.originalFilename || t("untitled")}</span>
                  {index === 0 ? <span className="vt-chip vt-accent-text">{t("latest")}</span> : null}
                </div>
                <div className="vt-chips">
                  <span className="vt-chip">{t("resolution", { width: map.width, height: map.height })}</span>
                  <span className="vt-chip" data-testid="basemap-size">
                    {sizeText(map.sizeBytes)}
                  </span>
                  <span className="vt-chip">{ago(map.createdAt)}</span>
                </div>
                <div className="vt-toolbar">
                  {onAdd ? (
                    <Button data-testid={`basemap-add-${map.id}`} onClick={() => onAdd(map)}>
                      {t("addToScene")}
                    </Button>
                  ) : null}
                  <Button kind="danger" data-testid={`basemap-delete-${map.id}`} onClick={() => onDelete(map)}>
                    {t("delete")}
                  </Button>
                </div>
              </div>
            ))}
          </div>
        </div>
      ))}
    </>
  );
}

export function InboxScreen() {
  const { t } = useTranslation("inbox");
  const { basemaps, guideBasemaps, ingestNotice, status, errorCode, store } = useBaseMaps();
  const [phone, setPhone] = useState(false);
  const [guidesOpen, setGuidesOpen] = useState(false);
  const [adding, setAdding] = useState<BaseMap | null>(null);
  const [confirming, setConfirming] = useState<{ map: BaseMap; uses: number } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  const remove = async (map: BaseMap, confirm: boolean) => {
    setFailure(null);
    try {
      await store.remove(map.id, confirm);
    } catch (error) {
      const code = readError(error).code;
      if (code === "basemap_in_use" && !confirm) setConfirming({ map, uses: referenceCountOf(error) });
      else setFailure(code);
    }
  };

  return (
    <div className="vt-inbox" data-testid="inbox-screen">
      <DropZone>
        <Button data-testid="inbox-phone" onClick={() => setPhone(true)}>
          {t("phone")}
        </Button>
        <Button data-testid="inbox-reload" onClick={() => void store.reload()}>
          {t("reload")}
        </Button>
      </DropZone>
      {ingestNotice?.phase === "uploading" ? (
        <div className="vt-hint" data-testid="ingest-notice">
          {t("phoneUploading")}
        </div>
      ) : null}
      {ingestNotice?.phase === "error" ? (
        <div className="vt-hint vt-err" data-testid="ingest-notice">
          {t("phoneError")}
        </div>
      ) : null}
      {failure ? (
        <div className="vt-hint vt-err" role="alert" data-testid="inbox-error">
          {errorText(failure)}
        </div>
      ) : null}
      <CloudListState list={{ entries: basemaps, status, errorCode }} empty={t("empty")} />
      <Groups maps={basemaps} onAdd={setAdding} onDelete={(map) => void remove(map, false)} />
      <button
        type="button"
        className="vt-section-title vt-account-row"
        data-testid="inbox-guides-toggle"
        aria-expanded={guidesOpen}
        onClick={() => setGuidesOpen(!guidesOpen)}
      >
        {guidesOpen ? "▾" : "▸"} {t("guides", { count: guideBasemaps.length })}
      </button>
      {guidesOpen ? <Groups maps={guideBasemaps} onDelete={(map) => void remove(map, false)} /> : null}
      {adding ? <AddToSceneDialog map={adding} onClose={() => setAdding(null)} /> : null}
      {phone ? <PhoneUploadDialog onClose={() => setPhone(false)} /> : null}
      {confirming ? (
        <ConfirmDelete
          title={t("deleteTitle")}
          cancel={t("cancel")}
          remove={t("delete")}
          onCancel={() => setConfirming(null)}
          onRemove={() => void remove(confirming.map, true)}
          testId="basemap-delete-dialog"
          confirmTestId="basemap-delete-confirm"
        >
          {confirming.uses > 0 ? <p data-testid="basemap-uses">{t("inUse", { count: confirming.uses })}</p> : null}
        </ConfirmDelete>
      ) : null}
    </div>
  );
}
