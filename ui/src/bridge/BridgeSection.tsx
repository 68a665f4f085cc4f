// The bridge section of the USB devices page: the connection method and the bridge's port, by
// hand or automatic, the last probe in words, and for the bridge in use its name, profile,
// firmware and serial driver.
import { useTranslation } from "react-i18next";
import { useConnection, type ConnectionMethod } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import { useConnectionControl } from "./autoSelectConnection";
import { BoardSettings } from "./BoardSettings";
import { probeSentence } from "./bridgeTexts";
import { Ch340Section, FirmwareSection } from "./FirmwareSection";
import "./bridge.css";

const kMethods: ConnectionMethod[] = ["auto", "aoa", "esp32"];

function ProbeStatus() {
  const { t } = useTranslation("bridge");
  const { esp32Probe: probe, serialPort, busy } = useConnection();
  const shown = probe !== null && (probe.port === serialPort || serialPort === null) ? probe : null;
  return (
    <div className="vt-bridge-part">
      <p className={shown?.status === "ready" ? "vt-ok" : shown ? "vt-err" : "vt-hint"} data-testid="bridge-probe-status" data-status={shown?.status ?? ""}>
        {shown ? (
          <>
            <span className="vt-mono vt-bridge-status-word">{shown.status === "error" ? (shown.error ?? "error") : shown.status}</span>{" "}
            {probeSentence(t, shown)}
          </>
        ) : serialPort === null ? (
          t("probe.noPort")
        ) : null}
        {busy && serialPort !== null ? <span className="vt-hint"> {t("probe.probing")}</span> : null}
      </p>
      {shown?.desktopOutdated ? <p className="vt-err">{t("probe.desktopOutdated")}</p> : null}
      {shown?.status === "ready" ? (
        <dl className="vt-facts" data-testid="bridge-probe-facts">
          <dt>{t("probe.facts.board")}</dt>
          <dd className="vt-mono">{shown.boardId ?? "—"}</dd>
          <dt>{t("probe.facts.firmware")}</dt>
          <dd>{shown.fwVersion ?? "—"}</dd>
          <dt>{t("probe.facts.protocol")}</dt>
          <dd>{shown.fwProto ?? "—"}</dd>
          <dt>{t("probe.facts.appLink")}</dt>
          <dd>{t(shown.supportsAppLink ? "probe.facts.yes" : "probe.facts.no")}</dd>
        </dl>
      ) : null}
    </div>
  );
}

export function BridgeSection() {
  const { t } = useTranslation("bridge");
  const connection = useConnection();
  const control = useConnectionControl();
  const { method, effectiveMethod, serialPort, chosenPort, serialPorts, busy, esp32Probe } = connection;
  const listedChosen = chosenPort === null || serialPorts.some((row) => row.port === chosenPort);
  const bridgeInUse = effectiveMethod === "esp32";

  return (
    <section className="vt-bridge" data-testid="bridge-section" data-method={effectiveMethod}>
      <h2 className="vt-section-title">{t("title")}</h2>
      <div className="vt-bridge-row" role="group" aria-label={t("method.label")}>
        <span className="vt-bridge-label">{t("method.label")}</span>
        {kMethods.map((choice) => (
          <Button
            key={choice}
            data-testid={`bridge-method-${choice}`}
            active={method === choice}
            aria-pressed={method === choice}
            onClick={() => control.setMethod(choice)}
          >
            {t(`method.${choice}`)}
          </Button>
        ))}
      </div>
      <p className="vt-hint" data-testid="bridge-method-in-use">
        {t(`method.inUse.${effectiveMethod}`)}
      </p>
      <div className="vt-bridge-row">
        <label className="vt-bridge-field">
          <span className="vt-bridge-label">{t("port.label")}</span>
          <select
            data-testid="bridge-port"
            data-port={serialPort ?? ""}
            value={chosenPort ?? ""}
            onChange={(e) => control.choosePort(e.target.value === "" ? null : e.target.value)}
          >
            <option value="">{chosenPort === null && serialPort !== null ? t("port.auto", { port: serialPort }) : t("port.autoNone")}</option>
            {serialPorts.map((row) => (
              <option key={row.port} value={row.port}>
                {row.chip ? t("port.chip", { port: row.port, chip: row.chip }) : row.port}
              </option>
            ))}
            {listedChosen ? null : <option value={chosenPort ?? ""}>{chosenPort}</option>}
          </select>
        </label>
        <Button data-testid="bridge-probe-again" disabled={busy || serialPort === null || !bridgeInUse} onClick={() => control.reprobe()}>
          {t("probe.again")}
        </Button>
      </div>
      {serialPorts.length === 0 ? (
        <p className="vt-hint" data-testid="bridge-no-ports">
          {t("port.none")}
        </p>
      ) : null}
      {bridgeInUse ? (
        <>
          <ProbeStatus />
          {serialPort !== null && esp32Probe?.status === "ready" && esp32Probe.port === serialPort ? (
            <BoardSettings key={serialPort} port={serialPort} probe={esp32Probe} />
          ) : null}
          <FirmwareSection port={serialPort} probe={esp32Probe?.port === serialPort ? esp32Probe : null} />
        </>
      ) : null}
      <Ch340Section />
    </section>
  );
}
