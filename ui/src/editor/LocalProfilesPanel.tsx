// Home's list of the profiles kept on this computer: create one from scratch (no account
// needed), import a file, and open or run a remembered one. A remembered file that is gone or
// unreadable is shown as such and can be forgotten.
import { useEffect, useId, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { readError } from "../base/errors";
import { useNavigation } from "../base/navigation";
import { readProfile } from "../play";
import { Button } from "../ui/primitives";
import {
  brokenText,
  fileNameFor,
  forget,
  localId,
  readLocal,
  refusalCode,
  remember,
  remembered,
  writeLocal,
  type LocalReading,
  type RememberedFile,
} from "./localProfiles";
import { sizeLimit } from "../profile/fileLimits";
import { newDocument, type Doc } from "../profile/profileModel";
import "./editor.css";

const randomPart = () => crypto.randomUUID().slice(0, 8);

export function LocalProfilesPanel() {
  const { t } = useTranslation("editor");
  const navigation = useNavigation();
  const inputId = useId();
  const [files, setFiles] = useState<RememberedFile[]>(() => remembered());
  const [readings, setReadings] = useState<Record<string, LocalReading["state"] | { broken: string }>>({});
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    for (const entry of files) {
      void readLocal(entry.file).then((reading) => {
        if (!live) return;
        setReadings((all) => ({ ...all, [entry.file]: reading.state === "broken" ? { broken: reading.reason } : reading.state }));
      });
    }
    return () => {
      live = false;
    };
  }, [files]);

  const store = async (document: Doc, name: string) => {
    const file = fileNameFor(name, randomPart());
    try {
      await writeLocal(file, document);
    } catch (error) {
      setFailure(t("local.failed", { code: readError(error).code }));
      return;
    }
    remember(file, name);
    setFiles(remembered());
    navigation.openEditor(localId(file), "home");
  };
  const create = () => {
    const name = t("local.defaultName");
    void store(newDocument({ profileId: crypto.randomUUID(), name, scene: { id: crypto.randomUUID(), name: t("local.defaultScene") } }), name);
  };
  const onImport = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const chosen = input.files?.[0];
    input.value = "";
    if (!chosen) return;
    const limit = sizeLimit(chosen.size);
    const reading = limit !== null ? { reason: { kind: "limit" as const, limit } } : readProfile(await chosen.text(), chosen.name);
    if (!("profile" in reading)) {
      setFailure(t("fileBroken", { reason: brokenText(t, refusalCode(reading.reason)) }));
      return;
    }
    setFailure(null);
    await store(reading.profile.document, reading.profile.name ?? chosen.name.replace(/\.json$/i, ""));
  };

  return (
    <section className="vt-local-profiles" data-testid="local-profiles">
      <div className="vt-section-title">{t("local.title")}</div>
      <div className="vt-local-row">
        <Button kind="primary" accessKey="w" data-testid="local-create" onClick={create}>
          {t("local.create")}
        </Button>
        <input
          id={inputId}
          className="vt-file-input"
          type="file"
          accept=".json,application/json"
          accessKey="m"
          data-testid="local-import-input"
          onChange={(e) => void onImport(e)}
        />
        <label htmlFor={inputId} className="vt-button vt-button-plain">
          {t("local.import")}
        </label>
      </div>
      {failure ? (
        <div className="vt-err" role="alert" data-testid="local-failure">
          {failure}
        </div>
      ) : null}
      {files.length === 0 ? <div className="vt-hint">{t("local.none")}</div> : null}
      <ul className="vt-list">
        {files.map((entry) => {
          const reading = readings[entry.file];
          const ok = reading === "ok";
          return (
            <li
              key={entry.file}
              className="vt-local-row"
              data-testid={`local-${entry.file}`}
              data-state={typeof reading === "object" ? "broken" : (reading ?? "loading")}
            >
              <span>{entry.name}</span>
              <span className="vt-mono vt-hint">{entry.file}</span>
              {reading === "missing" ? <span className="vt-chip vt-err">{t("local.missing")}</span> : null}
              {typeof reading === "object" ? <span className="vt-chip vt-err">{t("local.broken", { reason: brokenText(t, reading.broken) })}</span> : null}
              <Button data-testid={`local-open-${entry.file}`} disabled={!ok} onClick={() => navigation.openEditor(localId(entry.file), "home")}>
                {t("local.open")}
              </Button>
              <Button data-testid={`local-run-${entry.file}`} disabled={!ok} onClick={() => navigation.openEditor(localId(entry.file), "home", { run: true })}>
                {t("local.run")}
              </Button>
              {!ok && reading !== undefined ? (
                <Button
                  data-testid={`local-forget-${entry.file}`}
                  onClick={() => {
                    forget(entry.file);
                    setFiles(remembered());
                  }}
                >
                  {t("local.forget")}
                </Button>
              ) : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
