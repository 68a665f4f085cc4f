// The "Bridge device name" card: the USB name the phone shows for the bridge (manufacturer and
// product), and renaming it.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/primitives";
import { shownName, useSettingReading, type BridgeName } from "../bridge";
import { BridgeChangeCard, type ChangeControlsProps } from "./ChangeOutcomeLines";

// The bridge takes up to 24 plain characters for each part.
export const kNamePartChars = 24;

const kParts = [
  { part: "mfr", label: "bridgeName.manufacturer" },
  { part: "prod", label: "bridgeName.product" },
] as const;

function NameControls({ port, change }: ChangeControlsProps) {
  const { t } = useTranslation("diagnostics");
  const [typed, setTyped] = useState<BridgeName>({ mfr: "", prod: "" });
  const { reading, know } = useSettingReading(port, "name", setTyped);

  const rename = async () => {
    const name = await change.rename(port, typed);
    if (name !== null && name.prod !== "") know(name);
  };

  return (
    <>
      <div className="vt-hint vt-selectable" data-testid="bridge-name-current">
        {reading.kind === "reading"
          ? t("bridge.reading")
          : reading.kind === "failed"
            ? t("bridgeName.readFailed", { error: reading.text })
            : reading.value === null
              ? t("bridgeName.unanswered")
              : t("bridgeName.current", { name: shownName(reading.value) })}
      </div>
      <div className="vt-diag-row vt-diag-name-fields">
        {kParts.map(({ part, label }) => (
          <label key={part} className="vt-diag-field">
            <span className="vt-hint">{t(label)}</span>
            <input
              className="vt-input"
              data-testid={`bridge-name-${part}`}
              value={typed[part]}
              maxLength={kNamePartChars}
              onChange={(e) => setTyped({ ...typed, [part]: e.target.value })}
              disabled={change.busy}
            />
          </label>
        ))}
        <Button data-testid="bridge-name-save" disabled={change.busy} onClick={() => void rename()}>
          {change.busy ? t("bridgeName.renaming") : t("bridgeName.rename")}
        </Button>
      </div>
    </>
  );
}

export function BridgeNameCard() {
  return <BridgeChangeCard of="name" testId="diag-card-7" Controls={NameControls} />;
}
