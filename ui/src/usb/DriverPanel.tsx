// The VT Driver panel of the selected phone: inspects a phone that is not ready, lists its USB
// functions with the one to bind selected, offers the recovery banner and opens the wizard.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import type { PhoneInfo } from "../providers";
import { Button } from "../ui/primitives";
import { ActivationWizard } from "./ActivationWizard";
import { bindableInterfaces, envelopeCode, hex4, selectedInterface, splitInterfaces } from "./driverRules";
import type { DeviceInterface, HelperEnvelope } from "./driverTypes";
import { InterfaceRow } from "./InterfaceRow";
import { RecoveryBanner } from "./RecoveryBanner";
import { codeText } from "./texts";

// one empty list for every render without interfaces, so what is worked out from it is kept
const kNoInterfaces: DeviceInterface[] = [];

type Inspection =
  { kind: "idle" } | { kind: "loading" } | { kind: "error"; code: string } | { kind: "ok"; interfaces: DeviceInterface[]; traceId: string | null };

async function inspect(vid: number, pid: number): Promise<Inspection> {
  try {
    const answer = await invoke<HelperEnvelope<{ interfaces?: DeviceInterface[] }>>("driver_helper_inspect", {
      args: { vid: [hex4(vid)], pid: [hex4(pid)] },
    });
    if (!answer?.ok) return { kind: "error", code: envelopeCode(answer) };
    const interfaces = answer.data?.kind === "inspect" && Array.isArray(answer.data.interfaces) ? answer.data.interfaces : [];
    return { kind: "ok", interfaces, traceId: answer.trace_id ?? null };
  } catch {
    return { kind: "error", code: "helper_unreachable" };
  }
}

export interface DriverPanelProps {
  phone: PhoneInfo;
  ready: boolean;
  // null while the platform capabilities are not known yet
  needsActivation: boolean | null;
  // asks the page to refresh its device snapshot and probe the phone again
  onChanged: () => void;
}

export function DriverPanel({ phone, ready, needsActivation, onChanged }: DriverPanelProps) {
  const { t } = useTranslation("usb");
  const [inspection, setInspection] = useState<Inspection>({ kind: "idle" });
  const [rescans, setRescans] = useState(0);
  const [clicked, setClicked] = useState<string | null>(null);
  const [showAdvanced, setShowAdvanced] = useState(false);
  const [wizardFor, setWizardFor] = useState<DeviceInterface | null>(null);
  const { vid, pid } = phone;

  useEffect(() => {
    if (ready || needsActivation !== true) return;
    let live = true;
    setInspection({ kind: "loading" });
    void inspect(vid, pid).then((result) => live && setInspection(result));
    return () => {
      live = false;
    };
  }, [vid, pid, ready, needsActivation, rescans]);

  const rescan = useCallback(() => setRescans((n) => n + 1), []);
  const changed = useCallback(() => {
    onChanged();
    rescan();
  }, [onChanged, rescan]);

  const listed = inspection.kind === "ok" ? inspection.interfaces : kNoInterfaces;
  const bindable = useMemo(() => bindableInterfaces(listed), [listed]);
  const { primary, advanced } = useMemo(() => splitInterfaces(bindable), [bindable]);
  const selected = selectedInterface(bindable, primary, clicked);

  const row = (iface: DeviceInterface) => (
    <InterfaceRow
      key={iface.instance_id}
      iface={iface}
      selected={selected === iface}
      onSelect={() => setClicked(iface.instance_id)}
      onInstall={() => setWizardFor(iface)}
    />
  );

  const body = () => {
    if (needsActivation === false) {
      return <p data-testid="panel-permission">{t("panel.permission")}</p>;
    }
    if (ready) return <p data-testid="panel-ready-no-install">{t("panel.readyNoInstall")}</p>;
    if (inspection.kind === "idle" || inspection.kind === "loading" || needsActivation === null) {
      return (
        <p className="vt-hint" data-testid="panel-inspecting">
          {t("panel.inspecting")}
        </p>
      );
    }
    if (inspection.kind === "error") {
      return (
        <p className="vt-err" role="alert" data-testid="panel-error">
          {codeText(t, "usb", "panel.errors", inspection.code)}
        </p>
      );
    }
    if (bindable.length === 0) {
      if (listed.length === 0) return <p data-testid="panel-no-interfaces">{t("panel.noInterfaces")}</p>;
      return (
        <>
          <p data-testid="panel-no-bindable">{t("panel.noBindableInterfaces")}</p>
          <ul className="vt-list" data-testid="panel-disabled-rows">
            {listed.map((iface) => (
              <InterfaceRow key={iface.instance_id} iface={iface} selected={false} disabled />
            ))}
          </ul>
        </>
      );
    }
    return (
      <>
        <ul className="vt-list" data-testid="panel-primary">
          {primary.map(row)}
        </ul>
        {advanced.length > 0 ? (
          <div className="vt-advanced">
            <button
              type="button"
              className="vt-link-button"
              aria-expanded={showAdvanced}
              data-testid="panel-advanced-toggle"
              onClick={() => setShowAdvanced(!showAdvanced)}
            >
              {showAdvanced ? "▾" : "▸"} {t("panel.advanced")} ({advanced.length})
            </button>
            {showAdvanced ? (
              <ul className="vt-list" data-testid="panel-advanced">
                {advanced.map(row)}
              </ul>
            ) : null}
          </div>
        ) : null}
        <p className="vt-hint" data-testid="panel-footer">
          {selected?.safety_flags.already_winusb ? t("panel.driverInstalled") : t("panel.footer")}
        </p>
      </>
    );
  };

  return (
    <section className="vt-driver-panel" data-testid="driver-panel">
      <div className="vt-driver-heading">
        <h2 className="vt-section-title">{t("panel.headingShort")}</h2>
        <span className="vt-hint">{ready ? t("panel.subheadingReady") : t("panel.subheading")}</span>
        {!ready && needsActivation === true && inspection.kind !== "loading" ? (
          <Button data-testid="panel-rescan" onClick={rescan}>
            {t("panel.rescan")}
          </Button>
        ) : null}
      </div>
      {phone.rejected ? (
        <div className="vt-banner vt-banner-warn" data-testid="panel-rejected-note">
          <div className="vt-hint">{t("rejected.tryAnywayNote")}</div>
        </div>
      ) : null}
      <p className="vt-hint">{ready ? t("panel.explainReady") : t("panel.explain")}</p>
      {body()}
      {needsActivation === true ? <RecoveryBanner vid={vid} pid={pid} onRestored={changed} /> : null}
      {wizardFor && needsActivation === true ? (
        <ActivationWizard phone={phone} target={wizardFor} onClose={() => setWizardFor(null)} onChanged={changed} />
      ) : null}
    </section>
  );
}
