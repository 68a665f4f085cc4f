// The "Bridge device name" card: the USB name the phone shows for the bridge (manufacturer and
// product), and renaming it.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import { Button } from "../ui/primitives";
import { BridgeBoardCard } from "./BridgeBoardCard";
import { readBridgeName, readFailureText, shownName, type BridgeName } from "./bridgeBoard";
import { ChangeOutcomeLines } from "./ChangeOutcomeLines";
import { useBridgeChange } from "./useBridgeChange";
import { useMounted } from "./useMounted";

// The bridge takes up to 24 plain characters for each part.
export const kNamePartChars = 24;

type Reading = { kind: "reading" } | { kind: "read"; name: BridgeName | null } | { kind: "failed"; text: string };

function NameControls({ port }: { port: string }) {
  const { t } = useTranslation("diagnostics");
  const [reading, setReading] = useState<Reading>({ kind: "reading" });
  const [mfr, setMfr] = useState("");
  const [prod, setProd] = useState("");
  const change = useBridgeChange();
  const mounted = useMounted();

  useEffect(() => {
    invoke<unknown>("esp32_get_name", { port }).then(
      (answer) => {
        if (!mounted.current) return;
        const name = readBridgeName(answer);
        setReading({ kind: "read", name });
        if (name !== null) {
          setMfr(name.mfr);
          setProd(name.prod);
        }
      },
      (error) => mounted.current && setReading({ kind: "failed", text: readFailureText(error) }),
    );
  }, [port, mounted]);

  const rename = async () => {
    const wanted = { mfr: mfr.trim(), prod: prod.trim() };
    const shown = shownName(wanted) || t("bridgeName.defaultName");
    if (await change.run("esp32_set_name", { port, ...wanted }, shown)) {
      if (mounted.current && wanted.prod !== "") setReading({ kind: "read", name: wanted });
    }
  };

  return (
    <>
      <div className="vt-hint vt-selectable" data-testid="bridge-name-current">
        {reading.kind === "reading"
          ? t("bridge.reading")
          : reading.kind === "failed"
            ? t("bridgeName.readFailed", { error: reading.text })
            : reading.name === null
              ? t("bridgeName.unanswered")
              : t("bridgeName.current", { name: shownName(reading.name) })}
      </div>
      <div className="vt-diag-row vt-diag-name-fields">
        <label className="vt-diag-field">
          <span className="vt-hint">{t("bridgeName.manufacturer")}</span>
          <input className="vt-input" data-testid="bridge-name-mfr" value={mfr} maxLength={kNamePartChars}
            onChange={(e) => setMfr(e.target.value)} disabled={change.busy} />
        </label>
        <label className="vt-diag-field">
          <span className="vt-hint">{t("bridgeName.product")}</span>
          <input className="vt-input" data-testid="bridge-name-prod" value={prod} maxLength={kNamePartChars}
            onChange={(e) => setProd(e.target.value)} disabled={change.busy} />
        </label>
        <Button data-testid="bridge-name-save" disabled={change.busy} onClick={() => void rename()}>
          {change.busy ? t("bridgeName.renaming") : t("bridgeName.rename")}
        </Button>
      </div>
      {change.busy ? <div className="vt-hint" data-testid="bridge-name-busy">{t("bridge.restarting")}</div> : null}
      <ChangeOutcomeLines outcome={change.outcome} testId="bridge-name-outcome" />
    </>
  );
}

export function BridgeNameCard() {
  return (
    <BridgeBoardCard testId="diag-card-7" texts="bridgeName" noneTestId="bridge-name-none">
      {(port) => <NameControls key={port} port={port} />}
    </BridgeBoardCard>
  );
}
