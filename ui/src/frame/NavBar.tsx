// The navigation tabs; Diagnostics appears only while it is unlocked.
import { useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { isDiagnosticsUnlocked, subscribeDiagnosticsUnlocked } from "../base/diagnosticsUnlock";
import { useDevices } from "../providers";
import { useProfiles } from "../cloud";
import { localProfileName } from "../editor";
import { useVerification } from "../providers";
import { useConnection } from "../base/connectionStore";
import { IconButton, StatusDot } from "../ui/primitives";
import { NavigationTabs, useNavigation } from "../base/navigation";
import { statusPill } from "./statusPill";

// Alt+H home (where the Play panel is) and Alt+D Diagnostics from the keyboard.
const kTabKeys: Partial<Record<string, string>> = { home: "h", diagnostics: "d" };

export function useDiagnosticsUnlocked(): boolean {
  return useSyncExternalStore(subscribeDiagnosticsUnlocked, isDiagnosticsUnlocked);
}

export function NavBar() {
  const { t } = useTranslation("nav");
  const navigation = useNavigation();
  const unlocked = useDiagnosticsUnlocked();
  const devices = useDevices();
  const { isReady } = useVerification();
  const profiles = useProfiles();
  const connection = useConnection();
  // the phone's own state, whatever connection the title bar shows
  const phone = statusPill({ connection: { ...connection, effectiveMethod: "aoa" }, devices, isReady });
  const tabs = NavigationTabs.filter((tab) => tab !== "diagnostics" || unlocked);
  const editing = navigation.view === "editor";
  const editedName = localProfileName(navigation.editingProfileId) ?? profiles.profiles.find((p) => p.id === navigation.editingProfileId)?.name ?? "";

  return (
    <nav className="vt-navbar">
      {tabs.map((tab) => (
        <button
          key={tab}
          type="button"
          data-testid={`nav-${tab}`}
          accessKey={kTabKeys[tab]}
          className={navigation.view === tab ? "vt-tab vt-tab-current" : "vt-tab"}
          aria-current={navigation.view === tab ? "page" : undefined}
          onClick={() => navigation.navigate(tab)}
        >
          {t(tab)}
          {tab === "usb" && ["unactivated", "ready", "running"].includes(phone.state) ? <StatusDot color={phone.dotColor} size={5} /> : null}
        </button>
      ))}
      {editing ? (
        <div className="vt-editing-chip">
          <span className="vt-small-label">{t("editing")}</span>
          <span className="vt-selectable">{editedName}</span>
          <IconButton title={t("backToLibrary")} onClick={() => navigation.navigate("library")}>
            ✕
          </IconButton>
        </div>
      ) : null}
    </nav>
  );
}
