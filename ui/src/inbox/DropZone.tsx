// Uploads screenshots chosen in the file picker or dropped on the zone, one row per file with
// its outcome; also the base-map step of the new-profile wizard.
import { useId, useState, type DragEvent } from "react";
import { useTranslation } from "react-i18next";
import { errorText } from "../cloud";
import { useBaseMaps } from "../cloud";
import { readError } from "../base/errors";
import type { BaseMap } from "../cloud";
import { kPickerAccept, takesDropped, uploadProblem } from "./inboxRules";

interface Row {
  key: number;
  name: string;
  state: "uploading" | "done" | "error";
  code?: string;
}

let rowKeys = 0;

export function DropZone({ onUploaded, children }: { onUploaded?: (map: BaseMap) => void; children?: React.ReactNode }) {
  const { t } = useTranslation("inbox");
  const { store } = useBaseMaps();
  const inputId = useId();
  const [rows, setRows] = useState<Row[]>([]);
  const [over, setOver] = useState(false);
  const setRow = (key: number, change: Partial<Row>) => setRows((all) => all.map((r) => (r.key === key ? { ...r, ...change } : r)));

  const take = (files: File[], source: "desktop_file" | "desktop_drag") => {
    for (const file of files) {
      const key = ++rowKeys;
      const problem = uploadProblem(file);
      setRows((all) => [{ key, name: file.name, state: problem ? "error" : "uploading", code: problem ?? undefined }, ...all]);
      if (problem) continue;
      store.upload(file, source).then(
        (map) => {
          setRow(key, { state: "done" });
          onUploaded?.(map);
        },
        (error) => setRow(key, { state: "error", code: readError(error).code }),
      );
    }
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setOver(false);
    take([...e.dataTransfer.files].filter(takesDropped), "desktop_drag");
  };

  return (
    <div className="vt-dropzone-wrap">
      <div
        className={over ? "vt-dropzone vt-dropzone-over" : "vt-dropzone"}
        data-testid="inbox-dropzone"
        onDragOver={(e) => {
          e.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={onDrop}
      >
        <div>{t("drop")}</div>
        <div className="vt-toolbar" style={{ justifyContent: "center" }}>
          <input
            id={inputId}
            className="vt-file-input"
            type="file"
            multiple
            accept={kPickerAccept}
            data-testid="inbox-file-input"
            onChange={(e) => {
              const files = [...(e.currentTarget.files ?? [])];
              e.currentTarget.value = "";
              take(files, "desktop_file");
            }}
          />
          <label htmlFor={inputId} className="vt-button vt-button-plain">
            {t("choose")}
          </label>
          {children}
        </div>
      </div>
      {rows.length > 0 ? (
        <ul className="vt-list" data-testid="inbox-upload-rows">
          {rows.map((row) => (
            <li key={row.key} className="vt-list-row" data-state={row.state}>
              <span className="vt-selectable">{row.name}</span>
              <span className={row.state === "error" ? "vt-err" : "vt-hint"}>
                {row.state === "error" ? t("failed", { code: errorText(row.code ?? "unknown", null, "inbox") }) : t(row.state)}
              </span>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
