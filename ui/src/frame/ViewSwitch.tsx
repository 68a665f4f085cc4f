// Shows the screen of the current view. The screens come with their subsystems; until then each
// view is an empty panel under its name.
import { useTranslation } from "react-i18next";
import { useNavigation, type View } from "./navigation";

const Views: View[] = ["home", "usb", "library", "inbox", "app", "diagnostics", "editor"];

function Placeholder({ view }: { view: View }) {
  const { t } = useTranslation("nav");
  return (
    <section className="vt-view" data-testid={`view-${view}`}>
      <h1 className="vt-view-title">{view === "editor" ? t("editing") : t(view)}</h1>
    </section>
  );
}

export function ViewSwitch() {
  const { view } = useNavigation();
  if (!Views.includes(view)) return null;
  return <Placeholder key={view} view={view} />;
}
