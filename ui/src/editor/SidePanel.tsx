// The side panel of the selected mapping: every member of its kind with the format's defaults,
// and for a macro its states with their command lists.
import { useTranslation } from "react-i18next";
import { isRecord } from "../base/records";
import { Button } from "../ui/primitives";
import { setPath } from "./documentEdits";
import { FieldEditor } from "./FieldEditors";
import {
  kCommandFields,
  kCommandLists,
  kCommandTypes,
  kCommonFields,
  kFields,
  kStateFields,
  newCommand,
  newState,
  type Field,
  type Kind,
  type MappingDoc,
} from "../profile/profileModel";
import type { Problem } from "../profile/validate";

type Path = readonly (string | number)[];

function FieldRow({
  field,
  label,
  value,
  onChange,
  testId,
  problem,
}: {
  field: Field;
  label: string;
  value: unknown;
  onChange: (v: unknown) => void;
  testId: string;
  problem?: string;
}) {
  return (
    <div className={problem ? "vt-editor-field vt-editor-field-bad" : "vt-editor-field"} data-field={field.key}>
      <span className="vt-editor-field-label">{label}</span>
      <FieldEditor field={field} value={value === undefined ? field.fallback : value} onChange={onChange} testId={testId} />
      {problem ? <span className="vt-err vt-editor-field-problem">{problem}</span> : null}
    </div>
  );
}

function MacroStates({ mapping, change }: { mapping: MappingDoc; change: (path: Path, value: unknown) => void }) {
  const { t } = useTranslation("editor");
  const states = Array.isArray(mapping.states) ? mapping.states : [];
  return (
    <div className="vt-editor-macro" data-testid="macro-states">
      {states.map((state, s) => {
        const own = isRecord(state) ? state : {};
        return (
          <fieldset key={s} className="vt-editor-state" data-testid={`macro-state-${s}`}>
            <legend>{t("state", { number: s + 1 })}</legend>
            {kStateFields.map((field) => (
              <FieldRow
                key={field.key}
                field={field}
                label={t(`fields.${field.key}`)}
                value={own[field.key]}
                onChange={(v) => change(["states", s, field.key], v)}
                testId={`macro-${s}-${field.key}`}
              />
            ))}
            {kCommandLists.map((list) => {
              const commands = Array.isArray(own[list]) ? (own[list] as unknown[]) : [];
              return (
                <div key={list} className="vt-editor-commands" data-testid={`macro-${s}-${list}`}>
                  <div className="vt-small-label">{t(`fields.${list}`)}</div>
                  {commands.map((command, c) => {
                    const entry = isRecord(command) ? command : {};
                    const type = String(entry.commandType ?? "");
                    return (
                      <div key={c} className="vt-editor-command">
                        <span className="vt-mono">{t(`commands.${type}`, { defaultValue: type })}</span>
                        {(kCommandFields[type] ?? []).map((field) => (
                          <FieldRow
                            key={field.key}
                            field={field}
                            label={t(`fields.${field.key}`)}
                            value={entry[field.key]}
                            onChange={(v) => change(["states", s, list, c, field.key], v)}
                            testId={`macro-${s}-${list}-${c}-${field.key}`}
                          />
                        ))}
                        <Button
                          title={t("remove")}
                          onClick={() =>
                            change(
                              ["states", s, list],
                              commands.filter((_, i) => i !== c),
                            )
                          }
                        >
                          ✕
                        </Button>
                      </div>
                    );
                  })}
                  <select
                    className="vt-input"
                    value=""
                    data-testid={`macro-${s}-${list}-add`}
                    onChange={(e) => e.currentTarget.value && change(["states", s, list], [...commands, newCommand(e.currentTarget.value)])}
                  >
                    <option value="">{t("addCommand")}</option>
                    {kCommandTypes.map((type) => (
                      <option key={type} value={type}>
                        {t(`commands.${type}`)}
                      </option>
                    ))}
                  </select>
                </div>
              );
            })}
            {states.length > 1 ? (
              <Button
                kind="danger"
                onClick={() =>
                  change(
                    ["states"],
                    states.filter((_, i) => i !== s),
                  )
                }
              >
                {t("removeState")}
              </Button>
            ) : null}
          </fieldset>
        );
      })}
      <Button data-testid="macro-add-state" onClick={() => change(["states"], [...states, newState()])}>
        {t("addState")}
      </Button>
    </div>
  );
}

export function SidePanel({
  mapping,
  problems,
  onChange,
  onRemove,
}: {
  mapping: MappingDoc;
  problems: Problem[];
  onChange: (next: MappingDoc) => void;
  onRemove: () => void;
}) {
  const { t } = useTranslation("editor");
  const kind = String(mapping.mappingType) as Kind;
  const fields = [...kCommonFields, ...(kFields[kind] ?? [])];
  const change = (path: Path, value: unknown) => onChange(setPath(mapping, path, value));
  const problemOf = (key: string) => problems.find((p) => p.field === key || p.field.startsWith(`${key}.`) || p.field.startsWith(`${key}[`))?.text;
  return (
    <aside className="vt-editor-side" data-testid="editor-side" data-kind={kind}>
      <div className="vt-section-title">{t(`kinds.${kind}`, { defaultValue: kind })}</div>
      {fields.map((field) => (
        <FieldRow
          key={field.key}
          field={field}
          label={t(`fields.${field.key}`)}
          value={mapping[field.key]}
          onChange={(v) => change([field.key], v)}
          testId={`field-${field.key}`}
          problem={problemOf(field.key)}
        />
      ))}
      {kind === "Macro" ? <MacroStates mapping={mapping} change={change} /> : null}
      <Button kind="danger" data-testid="mapping-remove" onClick={onRemove}>
        {t("removeMapping")}
      </Button>
    </aside>
  );
}

// With no mapping selected: the profile's own settings and the current scene's overrides of them
// (left empty, a scene takes the profile's value).
export function SettingsPanel({
  document,
  scene,
  onDocument,
  onScene,
}: {
  document: Record<string, unknown>;
  scene: Record<string, unknown> | undefined;
  onDocument: (next: Record<string, unknown>) => void;
  onScene: (next: Record<string, unknown>) => void;
}) {
  const { t } = useTranslation("editor");
  const settings = isRecord(document.globalSettings) ? document.globalSettings : {};
  const setSetting = (key: string, value: unknown) => onDocument({ ...document, globalSettings: { ...settings, [key]: value } });
  const flag = (value: unknown) => (value === true ? "on" : value === false ? "off" : "");
  const fromFlag = (text: string) => (text === "on" ? true : text === "off" ? false : null);
  const number: Field = { key: "randomOffset", type: { kind: "number" }, fallback: 0.5 };
  return (
    <aside className="vt-editor-side" data-testid="editor-settings">
      <div className="vt-hint">{t("selectHint")}</div>
      <div className="vt-section-title">{t("settings.profile")}</div>
      <div className="vt-editor-field">
        <span className="vt-editor-field-label">{t("settings.targetPlatform")}</span>
        <select
          className="vt-input"
          data-testid="settings-targetPlatform"
          value={typeof settings.targetPlatform === "string" ? settings.targetPlatform : "android"}
          onChange={(e) => setSetting("targetPlatform", e.currentTarget.value)}
        >
          <option value="android">Android</option>
          <option value="ios">iOS</option>
        </select>
      </div>
      <div className="vt-editor-field">
        <span className="vt-editor-field-label">{t("settings.enableRandomOffset")}</span>
        <input
          type="checkbox"
          data-testid="settings-enableRandomOffset"
          checked={settings.enableRandomOffset === true}
          onChange={(e) => setSetting("enableRandomOffset", e.currentTarget.checked)}
        />
      </div>
      <FieldRow
        field={number}
        label={t("settings.randomOffset")}
        value={settings.randomOffset}
        onChange={(v) => setSetting("randomOffset", v)}
        testId="settings-randomOffset"
      />
      {scene ? (
        <>
          <div className="vt-section-title">{t("settings.scene", { name: String(scene.name ?? "") })}</div>
          <div className="vt-editor-field">
            <span className="vt-editor-field-label">{t("settings.enableRandomOffset")}</span>
            <select
              className="vt-input"
              data-testid="scene-enableRandomOffset"
              value={flag(scene.enableRandomOffset)}
              onChange={(e) => onScene({ ...scene, enableRandomOffset: fromFlag(e.currentTarget.value) })}
            >
              <option value="">{t("settings.inherit")}</option>
              <option value="on">{t("settings.on")}</option>
              <option value="off">{t("settings.off")}</option>
            </select>
          </div>
          <FieldRow
            field={{ ...number, fallback: null }}
            label={t("settings.randomOffset")}
            value={scene.randomOffset ?? ""}
            onChange={(v) => onScene({ ...scene, randomOffset: v === "" ? null : v })}
            testId="scene-randomOffset"
          />
        </>
      ) : null}
    </aside>
  );
}
