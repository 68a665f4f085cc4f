// The profile library: the user's profiles with search, new profiles from a template, a share
// code or the wizard, and the share codes made and redeemed.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useProfiles } from "../cloud";
import { readError } from "../base/errors";
import { isRecord } from "../base/records";
import type { ProfileDetail, ProfileSummary } from "../cloud";
import { useNavigation } from "../base/navigation";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { setLibraryNotice, useLibraryNotice, useNewProfileCheck } from "./libraryHooks";
import { documentPlatform, readPlatforms, rememberPlatform } from "./libraryRules";
import { CloudReachNotice, useCloudReach } from "../cloud";
import { NewProfileDialog } from "./NewProfileDialog";
import { Notice, noticeOfError } from "../cloud";
import { ProfileCard, type CardAction } from "./ProfileCard";
import { MyShareCodes, RedeemDialog, RedeemedList, ShareCodesDialog } from "./ShareDialogs";
import { TemplateBrowser } from "./TemplateBrowser";
import { ConfirmDelete } from "../ui/ConfirmDelete";

type Dialog =
  null | { kind: "new" | "redeem" } | { kind: "templates"; slug?: string | null } | { kind: "rename" | "delete" | "share"; profile: ProfileSummary };

// Opening a profile that came from a template or a share code: its platform is read first.
export function useOpenNewProfile(): (profile: ProfileDetail) => Promise<void> {
  const navigation = useNavigation();
  const check = useNewProfileCheck();
  return async (profile) => {
    setLibraryNotice(await check(profile.id));
    navigation.openEditor(profile.id, navigation.view);
  };
}

function RenameDialog({ profile, onClose, onError }: { profile: ProfileSummary; onClose: () => void; onError: (code: string) => void }) {
  const { t } = useTranslation("library");
  const { store } = useProfiles();
  const [name, setName] = useState(profile.name);
  return (
    <Modal open title={t("renameTitle")} onClose={onClose} width={400} testId="rename-dialog">
      <input className="vt-input" data-testid="rename-name" value={name} onChange={(e) => setName(e.currentTarget.value)} />
      <div className="vt-dialog-actions">
        <Button onClick={onClose}>{t("cancel")}</Button>
        <Button
          kind="primary"
          disabled={name.trim() === ""}
          onClick={() => {
            onClose();
            store.rename(profile.id, name.trim()).catch((e) => onError(readError(e).code));
          }}
        >
          {t("save")}
        </Button>
      </div>
    </Modal>
  );
}

export function LibraryScreen() {
  const { t } = useTranslation("library");
  const { profiles, activeProfileId, store } = useProfiles();
  const navigation = useNavigation();
  const [search, setSearch] = useState("");
  const [dialog, setDialog] = useState<Dialog>(null);
  const notice = useLibraryNotice();
  const reach = useCloudReach();
  const setNotice = setLibraryNotice;
  const [reloads, setReloads] = useState(0);
  const openNew = useOpenNewProfile();
  const { libraryIntent, clearLibraryIntent } = navigation;

  // a notice about a profile added earlier has been read in the editor by now
  useEffect(() => setLibraryNotice(null), []);

  useEffect(() => {
    if (libraryIntent === "new") setDialog({ kind: "new" });
    if (libraryIntent === "templates") setDialog({ kind: "templates" });
    if (libraryIntent) clearLibraryIntent();
  }, [libraryIntent, clearLibraryIntent]);

  const needle = search.trim().toLowerCase();
  const shown = profiles.filter((p) => p.name.toLowerCase().includes(needle));
  const fail = (error: unknown) => setNotice(noticeOfError(readError(error).code));

  const onAction = (profile: ProfileSummary) => (action: CardAction) => {
    if (action === "duplicate") {
      store.duplicate(profile.id).then((copy) => {
        rememberPlatform(copy.id, isRecord(copy.configData) ? documentPlatform(copy.configData) : (readPlatforms()[profile.id] ?? "android"));
      }, fail);
    } else setDialog({ kind: action, profile });
  };

  return (
    <div className="vt-library" data-testid="library-screen">
      <div className="vt-toolbar">
        <input className="vt-input" data-testid="library-search" placeholder={t("search")} value={search} onChange={(e) => setSearch(e.currentTarget.value)} />
        <Button kind="primary" data-testid="library-new" onClick={() => setDialog({ kind: "new" })}>
          {t("newProfile")}
        </Button>
      </div>
      <Notice notice={notice} />
      <CloudReachNotice reach={reach} />
      {shown.length === 0 && reach === null ? <div className="vt-hint">{t("empty")}</div> : null}
      <div className="vt-grid">
        {shown.map((profile) => (
          <ProfileCard
            key={profile.id}
            profile={profile}
            active={profile.id === activeProfileId}
            onSelect={() => store.setActiveProfileId(profile.id)}
            onEdit={() => navigation.openEditor(profile.id, "library")}
            onAction={onAction(profile)}
          />
        ))}
      </div>
      <MyShareCodes reloadKey={reloads} />
      <RedeemedList reloadKey={reloads} onImported={(profile) => void openNew(profile)} />
      {dialog?.kind === "new" ? (
        <NewProfileDialog
          onClose={() => setDialog(null)}
          onTemplates={() => setDialog({ kind: "templates" })}
          onShareCode={() => setDialog({ kind: "redeem" })}
          onCreated={(profile) => navigation.openEditor(profile.id, "library")}
        />
      ) : null}
      {dialog?.kind === "templates" ? (
        <TemplateBrowser initialSlug={dialog.slug} onClose={() => setDialog(null)} onImported={(profile) => void openNew(profile)} />
      ) : null}
      {dialog?.kind === "redeem" ? (
        <RedeemDialog
          onClose={() => setDialog(null)}
          onRedeemed={(profile) => {
            setReloads((n) => n + 1);
            void openNew(profile);
          }}
        />
      ) : null}
      {dialog?.kind === "rename" ? (
        <RenameDialog profile={dialog.profile} onClose={() => setDialog(null)} onError={(code) => setNotice(noticeOfError(code))} />
      ) : null}
      {dialog?.kind === "share" ? (
        <ShareCodesDialog
          profile={dialog.profile}
          onClose={() => {
            setDialog(null);
            setReloads((n) => n + 1);
          }}
        />
      ) : null}
      {dialog?.kind === "delete" ? (
        <ConfirmDelete
          title={t("deleteTitle", { name: dialog.profile.name })}
          cancel={t("cancel")}
          remove={t("delete")}
          onCancel={() => setDialog(null)}
          onRemove={() => void store.remove(dialog.profile.id).catch(fail)}
          testId="delete-dialog"
          confirmTestId="delete-confirm"
        >
          <p>{t("deleteBody")}</p>
        </ConfirmDelete>
      ) : null}
    </div>
  );
}
