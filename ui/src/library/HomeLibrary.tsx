// The home view's part of the library: the first profiles and templates, the redeemed codes, and
// the community group when the service names one.
import qrcode from "qrcode-generator";
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { useProfiles, useSession } from "../cloud";
import { isRecord } from "../base/records";
import { useNavigation } from "../base/navigation";
import { openUrl } from "../ipc/opener";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { useLibraryNotice } from "./libraryHooks";
import { useOpenNewProfile } from "./LibraryScreen";
import { CloudListState, CloudReachNotice, useCloudList, useCloudReach } from "../cloud";
import { Notice } from "../cloud";
import { ProfileCard } from "./ProfileCard";
import { RedeemedList } from "./ShareDialogs";
import { listTemplates, TemplateBrowser, TemplateEntry, type TemplateSummary } from "./TemplateBrowser";

export interface CommunityGroup {
  qq: string;
  qrcode: string;
  url: string;
}

export function communityGroupOf(bootstrap: Record<string, unknown> | null): CommunityGroup | null {
  const config = bootstrap && isRecord(bootstrap.config) ? bootstrap.config : {};
  const group = config["app.qgroup"];
  if (!isRecord(group)) return null;
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  const found = { qq: text(group.qq), qrcode: text(group.qrcode), url: text(group.url) };
  return found.qrcode !== "" || found.url !== "" ? found : null;
}

// The QR code as a picture made here from its text; nothing of it becomes markup.
export function qrDataUrl(text: string): string {
  const code = qrcode(0, "M");
  code.addData(text);
  code.make();
  return code.createDataURL(4, 2);
}

function CommunityDialog({ group, onClose }: { group: CommunityGroup; onClose: () => void }) {
  const { t } = useTranslation("library");
  const copy = () => void navigator.clipboard?.writeText(group.qq).catch(() => {});
  return (
    <Modal open title={t("community")} onClose={onClose} width={360} testId="community-dialog">
      {group.qq ? (
        <button type="button" className="vt-account-row" onClick={copy}>
          {t("communityNumber", { number: group.qq })}
        </button>
      ) : null}
      {group.qrcode ? <img className="vt-qr" alt={t("community")} src={qrDataUrl(group.qrcode)} /> : null}
      <div className="vt-dialog-actions">
        <Button
          kind="primary"
          disabled={group.url === ""}
          onClick={() => {
            copy();
            if (/^https?:\/\//i.test(group.url)) openUrl(group.url).catch(() => {});
          }}
        >
          {t("join")}
        </Button>
      </div>
    </Modal>
  );
}

export function HomeLibrary() {
  const { t } = useTranslation("library");
  const { profiles, activeProfileId, store } = useProfiles();
  const { bootstrap } = useSession();
  const navigation = useNavigation();
  const [browsing, setBrowsing] = useState<string | null>(null);
  const [community, setCommunity] = useState(false);
  const notice = useLibraryNotice();
  const openNew = useOpenNewProfile();
  const group = communityGroupOf(bootstrap);
  const reach = useCloudReach();
  // a heading over an empty list only while the lists can answer
  const heads = (list: readonly unknown[]) => reach === null || list.length > 0;
  const templateList = useCloudList(useCallback(() => listTemplates(null).then((list) => list.slice(0, 3)), []));
  const templates: TemplateSummary[] = templateList.entries;
  return (
    <section className="vt-home-library" data-testid="home-library">
      <Notice notice={notice} />
      <CloudReachNotice reach={reach} />
      {heads(profiles) ? <div className="vt-section-title">{t("recent")}</div> : null}
      <div className="vt-grid">
        {profiles.slice(0, 3).map((profile) => (
          <ProfileCard
            key={profile.id}
            profile={profile}
            active={profile.id === activeProfileId}
            onSelect={() => store.setActiveProfileId(profile.id)}
            onEdit={() => navigation.openEditor(profile.id, "home")}
          />
        ))}
      </div>
      <div data-testid="home-templates">
        {heads(templates) ? <div className="vt-section-title">{t("recentTemplates")}</div> : null}
        {reach === null ? <CloudListState list={templateList} empty={t("templates.empty")} /> : null}
        <div className="vt-grid">
          {templates.map((template) => (
            <TemplateEntry key={template.slug} template={template} onOpen={() => setBrowsing(template.slug)} />
          ))}
        </div>
      </div>
      <RedeemedList onImported={(profile) => void openNew(profile)} />
      {group ? (
        <Button data-testid="community-open" onClick={() => setCommunity(true)}>
          {t("community")}
        </Button>
      ) : null}
      {community && group ? <CommunityDialog group={group} onClose={() => setCommunity(false)} /> : null}
      {browsing ? <TemplateBrowser initialSlug={browsing} onClose={() => setBrowsing(null)} onImported={(profile) => void openNew(profile)} /> : null}
    </section>
  );
}
