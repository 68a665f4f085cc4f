// The driver diagnostics log of the Diagnostics page: the newest driver journal entries and the
// export of the whole journal for support.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { i18next } from "../i18n";
import { invoke } from "../ipc/bridge";
import { revealItemInDir } from "../ipc/opener";
import { refusalText } from "../base/errors";
import { Button } from "../ui/primitives";
import type { JournalEntry } from "../usb";
import { localTime } from "../usb";

export const kJournalLimit = 100;

const kOutcomeMark: Record<string, { mark: string; className: string }> = {
  ok: { mark: "✓", className: "vt-ok" },
  fail: { mark: "✕", className: "vt-err" },
  skipped: { mark: "–", className: "vt-hint" },
};

type Exported = { kind: "idle" } | { kind: "running" } | { kind: "ok"; path: string; count: number } | { kind: "failed" };

export function DriverJournalLog() {
  const { t } = useTranslation("diagnostics");
  const [entries, setEntries] = useState<JournalEntry[] | null>(null);
  const [exported, setExported] = useState<Exported>({ kind: "idle" });
  const [revealFailure, setRevealFailure] = useState<string | null>(null);

  const load = useCallback(async () => {
    setEntries(null);
    try {
      const answer = await invoke<unknown>("diagnostics_journal", { args: { limit: kJournalLimit } });
      setEntries(Array.isArray(answer) ? (answer as JournalEntry[]) : []);
    } catch {
      setEntries([]);
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const exportJournal = async () => {
    setExported({ kind: "running" });
    try {
      const answer = await invoke<{ path: string; count: number }>("diagnostics_export");
      setExported({ kind: "ok", path: answer.path, count: answer.count });
    } catch {
      setExported({ kind: "failed" });
    }
  };

  const eventName = (event: string) => (i18next.exists(`diagnostics:journal.events.${event}`) ? t(`journal.events.${event}`) : event);

  return (
    <section className="vt-journal" data-testid="driver-journal">
      <div className="vt-driver-heading">
        <h2 className="vt-section-title">{t("journal.title")}</h2>
        <Button data-testid="journal-refresh" onClick={() => void load()}>
          {t("refresh")}
        </Button>
        <Button kind="primary" data-testid="journal-export" disabled={exported.kind === "running"} onClick={() => void exportJournal()}>
          {exported.kind === "running" ? t("journal.exporting") : t("journal.export")}
        </Button>
      </div>
      <p className="vt-hint">{t("journal.description")}</p>
      {exported.kind === "ok" ? (
        <div className="vt-banner vt-banner-ok" role="status" data-testid="journal-exported">
          <div>{t("journal.exported", { count: exported.count })}</div>
          <div className="vt-mono vt-selectable" data-testid="journal-export-path">
            {exported.path}
          </div>
          <Button
            data-testid="journal-reveal"
            onClick={() => {
              setRevealFailure(null);
              revealItemInDir([exported.path]).catch((e) => setRevealFailure(refusalText(e)));
            }}
          >
            {t("journal.reveal")}
          </Button>
          {revealFailure !== null ? (
            <div className="vt-err" role="alert" data-testid="journal-reveal-failed">
              {t("journal.revealFailed", { reason: revealFailure })}
            </div>
          ) : null}
        </div>
      ) : null}
      {exported.kind === "failed" ? (
        <p className="vt-err" role="alert" data-testid="journal-export-failed">
          {t("errors.export_failed")}
        </p>
      ) : null}
      <p className="vt-hint">{t("journal.privacyNote")}</p>
      {entries === null ? (
        <p className="vt-hint">{t("loading")}</p>
      ) : entries.length === 0 ? (
        <p className="vt-hint" data-testid="journal-empty">
          {t("journal.empty")}
        </p>
      ) : (
        <ul className="vt-list" data-testid="journal-rows">
          {entries.map((entry) => {
            const outcome = kOutcomeMark[entry.outcome] ?? kOutcomeMark.skipped;
            return (
              <li key={entry.event_id} className="vt-list-row vt-journal-row" data-testid="journal-row">
                <span className={outcome.className} data-testid="journal-mark">
                  {outcome.mark}
                </span>
                <span className="vt-journal-event" data-testid="journal-event">
                  {eventName(entry.event)}
                </span>
                {entry.code ? (
                  <span className="vt-mono vt-hint vt-selectable" data-testid="journal-code">
                    {entry.code}
                  </span>
                ) : null}
                {entry.package_source ? (
                  <span className="vt-chip" data-testid="journal-source">
                    {entry.package_source}
                  </span>
                ) : null}
                {entry.hardware_id ? (
                  <span className="vt-mono vt-hint vt-selectable" data-testid="journal-hardware-id">
                    {entry.hardware_id}
                  </span>
                ) : null}
                <span className="vt-hint vt-journal-time" data-testid="journal-time">
                  {localTime(entry.at)}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
