// One control per kind of profile member: texts, numbers (a typed text that is no number stays in
// the document as typed, where validation names it), flags, enumerations, points, integer lists
// and key bindings picked by pressing them.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { isRecord } from "../base/records";
import { keyCaption } from "../guide";
import { Button } from "../ui/primitives";
import { KeyCapture } from "./keyCapture";
import { emptyShortcut, kEnums, type Field, type Shortcut } from "../profile/profileModel";
import { useLatest } from "../base/useLatest";

type Change = (value: unknown) => void;

function NumberInput({ value, onChange, testId, integer }: { value: unknown; onChange: Change; testId: string; integer?: boolean }) {
  const shown = typeof value === "number" ? String(value) : typeof value === "string" ? value : "";
  const [draft, setDraft] = useState(shown);
  useEffect(() => setDraft(shown), [shown]);
  return (
    <input
      className="vt-input vt-editor-number"
      data-testid={testId}
      value={draft}
      inputMode={integer ? "numeric" : "decimal"}
      onChange={(e) => setDraft(e.currentTarget.value)}
      onBlur={() => {
        if (draft === shown) return;
        const n = draft.trim() === "" ? Number.NaN : Number(draft);
        onChange(Number.isFinite(n) ? n : draft);
      }}
      onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
    />
  );
}

export function shortcutOf(value: unknown): Shortcut {
  if (!isRecord(value)) return emptyShortcut();
  return {
    keyName: typeof value.keyName === "string" ? value.keyName : "",
    modifier: typeof value.modifier === "string" ? value.modifier : "",
    isSimultaneous: value.isSimultaneous === true,
    triggerType: typeof value.triggerType === "string" ? value.triggerType : "Sync",
  };
}

export function bindingText(shortcut: Shortcut): string {
  if (!shortcut.keyName) return "";
  const key = keyCaption(shortcut.keyName);
  if (!shortcut.modifier) return key;
  return shortcut.isSimultaneous ? `${key}&${keyCaption(shortcut.modifier)}` : `${keyCaption(shortcut.modifier)}+${key}`;
}

// The binding's key is taken from the next press (keyboard or mouse button on the capture
// button); a modifier held first is written as its modifier.
export function BindingEditor({ value, onChange, testId, optional }: { value: unknown; onChange: Change; testId: string; optional?: boolean }) {
  const { t } = useTranslation("editor");
  const shortcut = shortcutOf(value);
  const [capturing, setCapturing] = useState(false);
  const capture = useRef<KeyCapture | null>(null);
  const skipClick = useRef(false);
  // the capture starts from the binding as it was when the button was pressed
  const latest = useLatest({ shortcut, onChange });
  useEffect(() => {
    if (!capturing) return;
    capture.current = new KeyCapture(latest.current.shortcut);
    const done = (next: Shortcut | null) => {
      if (!next) return;
      setCapturing(false);
      latest.current.onChange(next);
    };
    const down = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      done(capture.current?.down(e.code) ?? null);
    };
    const up = (e: KeyboardEvent) => {
      e.preventDefault();
      done(capture.current?.up(e.code) ?? null);
    };
    window.addEventListener("keydown", down, true);
    window.addEventListener("keyup", up, true);
    return () => {
      window.removeEventListener("keydown", down, true);
      window.removeEventListener("keyup", up, true);
    };
  }, [capturing, latest]);
  const set = (change: Partial<Shortcut>) => onChange({ ...shortcut, ...change });
  return (
    <div className="vt-editor-binding" data-testid={testId}>
      <button
        type="button"
        className={capturing ? "vt-button vt-button-primary vt-editor-key" : "vt-button vt-button-plain vt-editor-key"}
        data-testid={`${testId}-key`}
        onClick={() => {
          if (skipClick.current) skipClick.current = false;
          else setCapturing((c) => !c);
        }}
        onMouseDown={(e) => {
          // a press of a mouse button while capturing is the binding (the primary one only on the
          // second press, so that the first can start the capture)
          if (!capturing) return;
          e.preventDefault();
          const next = capture.current?.button(e.button) ?? null;
          if (next) {
            skipClick.current = e.button === 0;
            setCapturing(false);
            onChange(next);
          }
        }}
        onContextMenu={(e) => capturing && e.preventDefault()}
      >
        {capturing ? t("pressKey") : bindingText(shortcut) || t("noKey")}
      </button>
      {shortcut.keyName ? (
        <Button data-testid={`${testId}-clear`} title={t("clearKey")} onClick={() => onChange(optional ? null : emptyShortcut())}>
          ✕
        </Button>
      ) : null}
      {shortcut.modifier ? (
        <label className="vt-editor-check">
          <input
            type="checkbox"
            checked={shortcut.isSimultaneous}
            data-testid={`${testId}-chord`}
            onChange={(e) => set({ isSimultaneous: e.currentTarget.checked })}
          />
          {t("chord")}
        </label>
      ) : null}
      <select
        className="vt-input"
        value={shortcut.triggerType}
        data-testid={`${testId}-trigger`}
        title={t("triggerType")}
        onChange={(e) => set({ triggerType: e.currentTarget.value })}
      >
        {kEnums.TriggerType.map((v) => (
          <option key={v} value={v}>
            {t(`enum.TriggerType.${v}`)}
          </option>
        ))}
      </select>
    </div>
  );
}

export function FieldEditor({ field, value, onChange, testId }: { field: Field; value: unknown; onChange: Change; testId: string }) {
  const { t } = useTranslation("editor");
  const type = field.type;
  switch (type.kind) {
    case "text":
      return (
        <input className="vt-input" data-testid={testId} value={typeof value === "string" ? value : ""} onChange={(e) => onChange(e.currentTarget.value)} />
      );
    case "number":
      return <NumberInput value={value} onChange={onChange} testId={testId} />;
    case "integer":
      return <NumberInput value={value} onChange={onChange} testId={testId} integer />;
    case "flag":
      return <input type="checkbox" data-testid={testId} checked={value === true} onChange={(e) => onChange(e.currentTarget.checked)} />;
    case "enum": {
      const spellings: readonly string[] = kEnums[type.name];
      return (
        <select className="vt-input" data-testid={testId} value={typeof value === "string" ? value : ""} onChange={(e) => onChange(e.currentTarget.value)}>
          {typeof value === "string" && spellings.includes(value) ? null : (
            <option value={typeof value === "string" ? value : ""}>{String(value ?? "")}</option>
          )}
          {spellings.map((v) => (
            <option key={v} value={v}>
              {t(`enum.${type.name}.${v}`)}
            </option>
          ))}
        </select>
      );
    }
    case "shortcut":
      return <BindingEditor value={value} onChange={onChange} testId={testId} />;
    case "optionalShortcut":
      return <BindingEditor value={value} onChange={onChange} testId={testId} optional />;
    case "position": {
      const point = isRecord(value) ? value : {};
      return (
        <span className="vt-editor-pair">
          x <NumberInput value={point.x} onChange={(x) => onChange({ ...point, x })} testId={`${testId}-x`} />y{" "}
          <NumberInput value={point.y} onChange={(y) => onChange({ ...point, y })} testId={`${testId}-y`} />
        </span>
      );
    }
    case "integerList": {
      const shown = Array.isArray(value) ? value.join(", ") : "";
      return <ListInput shown={shown} onChange={onChange} testId={testId} />;
    }
  }
}

// Whole numbers separated by commas; a part that is no number stays as typed.
function ListInput({ shown, onChange, testId }: { shown: string; onChange: Change; testId: string }) {
  const [draft, setDraft] = useState(shown);
  useEffect(() => setDraft(shown), [shown]);
  return (
    <input
      className="vt-input"
      data-testid={testId}
      value={draft}
      onChange={(e) => setDraft(e.currentTarget.value)}
      onBlur={() => {
        if (draft === shown) return;
        const parts = draft
          .split(",")
          .map((p) => p.trim())
          .filter((p) => p !== "");
        onChange(parts.map((p) => (Number.isFinite(Number(p)) ? Number(p) : p)));
      }}
    />
  );
}
