// Shows the screen of the current view; views whose screens come with other subsystems are an
// empty panel under their name. The Diagnostics page carries its own header.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { PhoneAppPage } from "../cursorLink";
import { DiagnosticsPage } from "../diagnostics";
import { EditorView } from "../editor";
import { LocalProfilesPanel } from "../editor";
import { InboxScreen } from "../inbox";
import { HomeLibrary } from "../library";
import { LibraryScreen } from "../library";
import { PlayPanel } from "../play";
import { UsbScreen } from "../usb";
import { useNavigation, type View } from "../base/navigation";

const Views: View[] = ["home", "usb", "library", "inbox", "app", "diagnostics", "editor"];

function Screen({ view, children }: { view: View; children?: ReactNode }) {
  const { t } = useTranslation("nav");
  return (
    <section className="vt-view" data-testid={`view-${view}`}>
      {view === "diagnostics" ? null : <h1 className="vt-view-title">{view === "editor" ? t("editing") : t(view)}</h1>}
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
          <LocalProfilesPanel />
          <HomeLibrary />
        </>
      )}
      {view === "usb" && <UsbScreen />}
      {view === "library" && <LibraryScreen />}
      {view === "inbox" && <InboxScreen />}
      {view === "app" && <PhoneAppPage />}
      {view === "diagnostics" && <DiagnosticsPage />}
      {view === "editor" && <EditorView />}
    </Screen>
  );
}
