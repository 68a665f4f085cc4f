// One USB function of the inspected phone: its mark, recommendation, name, hardware id, why it is
// locked, and its dossier behind a toggle.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/primitives";
import { lockReasons, rowHardwareId, rowLabel } from "./driverRules";
import type { DeviceInterface } from "./driverTypes";

const kBadgeColour: Record<string, string> = {
  recommended: "vt-badge-ok",
  optional: "vt-badge-warn",
  locked: "vt-badge-err",
  unknown: "vt-badge-muted",
};

export function InterfaceRow({
  iface,
  selected,
  disabled = false,
  onSelect,
  onInstall,
}: {
  iface: DeviceInterface;
  selected: boolean;
  disabled?: boolean;
  onSelect?: () => void;
  onInstall?: () => void;
}) {
  const { t } = useTranslation("usb");
  const [open, setOpen] = useState(false);
  const locked = iface.recommendation === "locked";
  const label = rowLabel(iface);
  const labelText =
    label.kind === "function"
      ? label.text
      : label.kind === "class"
        ? `${t(`panel.class.${label.name}`)} · ${label.code}`
        : t("panel.classUnknown", { class: label.code ?? "?" });
  const recommendation = ["recommended", "optional", "locked", "unknown"].includes(iface.recommendation) ? iface.recommendation : "unknown";
  const reasons = lockReasons(iface).map((r) => t(`panel.safety.${r}`));
  const driverState = iface.dossier?.selected_interface?.current_driver_state;
  const clickable = !disabled && !locked && onSelect !== undefined;

  return (
    <li
      className={selected ? "vt-iface vt-iface-selected" : "vt-iface"}
      data-testid="iface-row"
      data-instance-id={iface.instance_id}
      data-selected={selected}
      aria-disabled={disabled || locked}
    >
      <div className="vt-iface-main">
        <button type="button" className="vt-iface-pick" disabled={!clickable} onClick={() => clickable && onSelect?.()} data-testid="iface-pick">
          <span className="vt-iface-mark" aria-hidden="true">
            {locked ? "🔒" : selected ? "◉" : "○"}
          </span>
          <span className={`vt-badge ${kBadgeColour[recommendation]}`} data-testid="iface-badge">
            {t(`panel.recommendation.${recommendation}`)}
          </span>
          <span className="vt-iface-label" data-testid="iface-label">
            {labelText}
          </span>
        </button>
        {selected && !locked && !disabled ? (
          iface.safety_flags.already_winusb ? (
            <span className="vt-ok" data-testid="iface-installed">
              {t("panel.installed")}
            </span>
          ) : (
            <Button kind="primary" data-testid="panel-install" onClick={onInstall}>
              {t("panel.install")}
            </Button>
          )
        ) : null}
      </div>
      <div className="vt-mono vt-hint vt-selectable" data-testid="iface-hardware-id">
        {rowHardwareId(iface)}
      </div>
      {locked && reasons.length > 0 ? (
        <div className="vt-hint vt-err" data-testid="iface-locked-reason">
          {t("panel.lockedReason", { reason: reasons.join(", ") })}
        </div>
      ) : null}
      {iface.dossier ? (
        <>
          <button type="button" className="vt-link-button" data-testid="iface-details" onClick={() => setOpen(!open)}>
            {t("panel.details")} {open ? "▴" : "▾"}
          </button>
          {open ? (
            <dl className="vt-facts vt-selectable" data-testid="iface-dossier">
              <dt>{t("panel.dossier.hardwareId")}</dt>
              <dd className="vt-mono">{iface.dossier.target?.hardware_id ?? "—"}</dd>
              <dt>{t("panel.dossier.classTriple")}</dt>
              <dd className="vt-mono">
                {iface.class_code ?? "–"} / {iface.subclass ?? "–"} / {iface.protocol ?? "–"}
              </dd>
              <dt>{t("panel.dossier.currentDriver")}</dt>
              <dd>{iface.current_service ?? "—"}</dd>
              <dt>{t("panel.dossier.currentInf")}</dt>
              <dd className="vt-mono">{iface.current_inf ?? "—"}</dd>
              <dt>{t("panel.dossier.driverState")}</dt>
              <dd>
                {driverState === "needs_winusb_binding" || driverState === "already_winusb" ? t(`panel.dossier.state.${driverState}`) : (driverState ?? "—")}
              </dd>
            </dl>
          ) : null}
        </>
      ) : null}
    </li>
  );
}
