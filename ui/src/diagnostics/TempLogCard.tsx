// The compact "Temporary log space" card of the Diagnostics page: the totals, one bar split by
// category in proportion to its size, Refresh and Clear.
import { useTranslation } from "react-i18next";
import { Button } from "../ui/primitives";
import { useSizeText, useTempLogSpace, type TempLogStats } from "./tempLogSpace";

// A small category stays visible as a sliver.
const kMinSharePercent = 1.5;

function CategoryBar({ stats }: { stats: TempLogStats }) {
  const { t } = useTranslation("common");
  const sizeText = useSizeText();
  const shown = stats.categories.filter((c) => c.bytes > 0);
  if (stats.totalBytes <= 0 || shown.length === 0) return null;
  return (
    <div className="vt-temp-bar" data-testid="temp-log-bar">
      {shown.map((category) => (
        <span
          key={category.key}
          className={`vt-temp-bar-part vt-temp-${category.key}`}
          data-testid="temp-log-bar-part"
          data-key={category.key}
          title={`${t(`tempLogs.categories.${category.key}`, { defaultValue: category.key })} · ${sizeText(category.bytes)}`}
          style={{ flexGrow: Math.max(kMinSharePercent, (category.bytes / stats.totalBytes) * 100) }}
        />
      ))}
    </div>
  );
}

export function TempLogCard() {
  const { t } = useTranslation("common");
  const sizeText = useSizeText();
  const space = useTempLogSpace();
  const { stats, cleared } = space;

  const status = space.failed
    ? { className: "vt-err", text: t("tempLogs.error") }
    : cleared === null
      ? { className: "vt-hint", text: t("tempLogs.safeNote") }
      : cleared.failedFiles > 0
        ? { className: "vt-err", text: t("tempLogs.partial", { size: sizeText(cleared.bytesReclaimed), count: cleared.failedFiles }) }
        : { className: "vt-ok", text: t("tempLogs.cleared", { size: sizeText(cleared.bytesReclaimed), count: cleared.filesCleared }) };

  return (
    <section className="vt-card vt-diag-card" data-testid="temp-log-card">
      <div className="vt-small-label">{t("tempLogs.eyebrow")}</div>
      <div className="vt-card-title">{t("tempLogs.title")}</div>
      <div className="vt-hint">{t("tempLogs.description")}</div>
      <div className="vt-diag-row">
        <span className="vt-mono vt-diag-figure" data-testid="temp-log-total">
          {space.busy === "loading" ? t("tempLogs.calculating") : stats === null ? t("tempLogs.unavailable") : sizeText(stats.totalBytes)}
        </span>
        {stats !== null && space.busy !== "loading" ? (
          <span className="vt-hint" data-testid="temp-log-files">
            {t("tempLogs.fileCount", { count: stats.fileCount })}
          </span>
        ) : null}
      </div>
      {stats !== null ? <CategoryBar stats={stats} /> : null}
      <div className={`vt-diag-status ${status.className}`} data-testid="temp-log-status">
        {status.text}
      </div>
      <div className="vt-dialog-actions">
        <Button data-testid="temp-log-refresh" disabled={space.busy !== null} onClick={space.refresh}>
          {t("tempLogs.refresh")}
        </Button>
        <Button kind="danger" data-testid="temp-log-clear" disabled={!space.canClear} onClick={space.clear}>
          {space.busy === "clearing" ? t("tempLogs.clearing") : t("tempLogs.clear")}
        </Button>
      </div>
    </section>
  );
}
