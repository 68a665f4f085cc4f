// Shows the screen of the current view; views whose screens come with other subsystems are an
// empty panel under their name.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { PhoneAppPage } from "../cursorLink/PhoneAppPage";
import { RawTouchSection } from "../cursorLink/RawTouchSection";
import { DriverJournalLog } from "../diagnostics/DriverJournalLog";
import { GuidePanel } from "../guide/GuidePanel";
import { InboxScreen } from "../inbox/InboxScreen";
import { LanConnectivityCard } from "../lan/LanConnectivityCard";
import { HomeLibrary } from "../library/HomeLibrary";
import { LibraryScreen } from "../library/LibraryScreen";
import { PlayPanel } from "../play/PlayPanel";
import { UsbScreen } from "../usb/UsbScreen";
import { useNavigation, type View } from "./navigation";

const Views: View[] = ["home", "usb", "library", "inbox", "app", "diagnostics", "editor"];

function Screen({ view, children }: { view: View; children?: ReactNode }) {
  const { t } = useTranslation("nav");
  return (
    <section className="vt-view" data-testid={`view-${view}`}>
      <h1 className="vt-view-title">{view === "editor" ? t("editing") : t(view)}</h1>
      {children}
    </section>
  );
}

export function ViewSwitch() {
  const { view } = useNavigation();
  if (!Views.includes(view)) return null;
  return (
    <Screen key={view} view={view}>
      {view === "home" && (
        <>
          <PlayPanel />
          <HomeLibrary />
        </>
      )}
      {view === "usb" && <UsbScreen />}
      {view === "library" && <LibraryScreen />}
      {view === "inbox" && <InboxScreen />}
      {view === "app" && <PhoneAppPage />}
      {view === "diagnostics" && (
        <>
          <LanConnectivityCard />
          <RawTouchSection />
          <DriverJournalLog />
        </>
      )}
      {view === "editor" && <GuidePanel />}
    </Screen>
  );
}
