// The Diagnostics view: one column of support cards under the page header. Rows whose cards come
// with other parts of the app are named slots until those cards exist.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { setDiagnosticsUnlocked } from "../base/diagnosticsUnlock";
import { RawTouchSection } from "../cursorLink";
import { useNavigation } from "../base/navigation";
import { openPath } from "../ipc/opener";
import { refusalText } from "../base/errors";
import { appDataDir } from "../ipc/paths";
import { LanConnectivityCard } from "../lan";
import { Button } from "../ui/primitives";
import { BridgeNameCard } from "./BridgeNameCard";
import { BridgeProfileCard } from "./BridgeProfileCard";
import { BridgeSerialCard } from "./BridgeSerialCard";
import { DriverJournalLog } from "./DriverJournalLog";
import { TempLogCard } from "./TempLogCard";
import { AimingDebugCard, ContextMenuCard, IoTraceCard, RawInputCoalesceCard, RawInputOverlayCard, RuntimePerfCard } from "./ToggleCards";
import { UploadLogsCard } from "./UploadLogsCard";
import { UsbDiagnoseCard } from "./UsbDiagnoseCard";
import { WriteWindowLogCard } from "./WriteWindowLogCard";
import "./diagnostics.css";

function PageHeader() {
  const { t } = useTranslation("diagnostics");
  const navigation = useNavigation();
  // "located": the folder has no name; otherwise the opener's reason for a folder it could not open
  const [folderFailed, setFolderFailed] = useState<{ path: string; reason: string } | "located" | null>(null);
  const openDataFolder = async () => {
    setFolderFailed(null);
    let folder: string;
    try {
      folder = await appDataDir();
    } catch {
      setFolderFailed("located");
      return;
    }
    try {
      await openPath(folder);
    } catch (error) {
      setFolderFailed({ path: folder, reason: refusalText(error) });
    }
  };
  const hide = () => {
    setDiagnosticsUnlocked(false);
    navigation.navigate("home");
  };
  return (
    <header className="vt-diag-header" data-testid="diagnostics-header">
      <div className="vt-diag-header-text">
        <h1 className="vt-view-title">{t("title")}</h1>
        <div className="vt-hint">{t("subtitle")}</div>
        {folderFailed ? (
          <div className="vt-hint vt-err" role="alert" data-testid="diagnostics-folder-failed">
            {folderFailed === "located" ? t("errors.app_data_unavailable") : t("openDataDirFailed", folderFailed)}
          </div>
        ) : null}
      </div>
      <div className="vt-dialog-actions">
        <Button data-testid="diagnostics-open-folder" onClick={() => void openDataFolder()}>
          {t("openDataDir")}
        </Button>
        <Button data-testid="diagnostics-hide" onClick={hide}>
          {t("hideView")}
        </Button>
      </div>
    </header>
  );
}

export function DiagnosticsPage() {
  return (
    <div className="vt-diag-page" data-testid="diagnostics-page">
      <PageHeader />
      <LanConnectivityCard />
      <UsbDiagnoseCard />
      <RawTouchSection />
      <BridgeSerialCard />
      <BridgeProfileCard />
      <BridgeNameCard />
      <UploadLogsCard />
      <TempLogCard />
      <ContextMenuCard />
      <RuntimePerfCard />
      <AimingDebugCard />
      <IoTraceCard />
      <RawInputCoalesceCard />
      <RawInputOverlayCard />
      <WriteWindowLogCard />
      <DriverJournalLog />
    </div>
  );
}
