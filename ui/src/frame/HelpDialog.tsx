// The title bar's help page: a few lines on connecting a phone, playing, the phone app, the
// account and what to do when something does not work.
import { useTranslation } from "react-i18next";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";

const kSections = ["phone", "play", "app", "cloud", "trouble"] as const;

export function HelpDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation("help");
  return (
    <Modal open title={t("title")} onClose={onClose} width={520} testId="help-dialog">
      {kSections.map((name) => (
        <section key={name} data-testid={`help-${name}`}>
          <div className="vt-section-title">{t(`sections.${name}.title`)}</div>
          <p className="vt-hint">{t(`sections.${name}.body`)}</p>
        </section>
      ))}
      <div className="vt-dialog-actions">
        <Button kind="primary" data-testid="help-close" onClick={onClose}>
          {t("close")}
        </Button>
      </div>
    </Modal>
  );
}
