// The Diagnostics view: one column of support cards under the page header. Rows whose cards come
// with other parts of the app are named slots until those cards exist.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { setDiagnosticsUnlocked } from "../app/diagnosticsUnlock";
import { RawTouchSection } from "../cursorLink/RawTouchSection";
import { useNavigation } from "../frame/navigation";
import { openPath } from "../ipc/opener";
import { appDataDir } from "../ipc/paths";
import { LanConnectivityCard } from "../lan/LanConnectivityCard";
import { Button } from "../ui/primitives";
import { BridgeNameCard } from "./BridgeNameCard";
import { BridgeProfileCard } from "./BridgeProfileCard";
import { BridgeSerialCard } from "./BridgeSerialCard";
import { DriverJournalLog } from "./DriverJournalLog";
import { TempLogCard } from "./TempLogCard";
import { AimingDebugCard, IoTraceCard, RuntimePerfCard } from "./ToggleCards";
import { UploadLogsCard } from "./UploadLogsCard";
import { UsbDiagnoseCard } from "./UsbDiagnoseCard";
import { WriteWindowLogCard } from "./WriteWindowLogCard";
import "./diagnostics.css";

// A row whose card is not part of the web app yet.
function Slot(_props: { name: string }) {
  return null;
}

function PageHeader() {
  const { t } = useTranslation("diagnostics");
  const navigation = useNavigation();
  const [folderFailed, setFolderFailed] = useState(false);
  const openDataFolder = async () => {
    setFolderFailed(false);
    try {
      await openPath(await appDataDir());
    } catch {
      setFolderFailed(true);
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
            {t("errors.app_data_unavailable")}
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
      <Slot name="Block right-click menu" />
      <RuntimePerfCard />
      <AimingDebugCard />
      <IoTraceCard />
      <Slot name="Accept Raw Input coalescing" />
      <Slot name="Raw Input capture overlay" />
      <WriteWindowLogCard />
      <DriverJournalLog />
    </div>
  );
}
