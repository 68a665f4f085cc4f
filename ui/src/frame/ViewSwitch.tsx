// Shows the screen of the current view. The screens come with their subsystems; until then each
// view is an empty panel under its name, and home holds the play panel.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { PlayPanel } from "../play/PlayPanel";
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
      {view === "home" && <PlayPanel />}
    </Screen>
  );
}
