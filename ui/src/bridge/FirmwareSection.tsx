// The bridge's firmware: what the installation ships (an incomplete bundle says what is missing
// beside a flash button that cannot be pressed), the flash with its progress and the tool's
// output, and the CH340 serial driver where the system has one to install.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import { useDevices } from "../providers";
import type { Esp32Probe } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import { useConnectionControl } from "./autoSelectConnection";
import { bundleProblem, failureSentence } from "./bridgeTexts";
import { flashStore, isFlashing, kIdleFlash, useFlashRun } from "./flashStore";
import { readError } from "../base/errors";

interface BundleReport {
  ready: boolean;
  missing: string[];
  espflashMissing: boolean;
}

function reportOf(value: unknown): BundleReport {
  const raw = (value ?? {}) as Partial<BundleReport>;
  return {
    ready: raw.ready === true,
    missing: Array.isArray(raw.missing) ? raw.missing.filter((m): m is string => typeof m === "string") : [],
    espflashMissing: raw.espflashMissing === true,
  };
}

function FlashProgress() {
  const { t } = useTranslation("bridge");
  const run = useFlashRun();
  if (run.state === "idle" || run.state === "refused") return null;
  const percent = Math.round(run.progress * 100);
  const phase = run.state === "running" ? (run.phase === "rebooting" ? "rebooting" : "writing") : run.state;
  return (
    <div className="vt-bridge-part" data-testid="bridge-flash-progress" data-state={run.state} data-phase={phase}>
      <progress max={1} value={run.progress} />
      <p className={run.state === "failed" ? "vt-err" : run.state === "done" ? "vt-ok" : "vt-hint"}>
        {t(`firmware.phase.${phase}`, { percent })}
        {run.state === "running" && run.etaMs > 0 ? ` · ${t("firmware.eta", { seconds: Math.ceil(run.etaMs / 1000) })}` : null}
      </p>
      {run.log.length > 0 ? (
        <details open={run.state === "failed"}>
          <summary>{t("firmware.log")}</summary>
          <pre className="vt-bridge-log" data-testid="bridge-flash-log">
            {run.log.join("\n")}
          </pre>
        </details>
      ) : null}
    </div>
  );
}

export function FirmwareSection({ port, probe }: { port: string | null; probe: Esp32Probe | null }) {
  const { t } = useTranslation("bridge");
  const control = useConnectionControl();
  const run = useFlashRun();
  const [report, setReport] = useState<BundleReport | null>(null);
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    invoke<unknown>("firmware_bundle_report").then(
      (answer) => live && setReport(reportOf(answer)),
      () => live && setReport(reportOf(null)),
    );
    invoke<unknown>("firmware_bundled_version").then(
      (answer) => live && setVersion(typeof answer === "string" ? answer : null),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const flash = async () => {
    if (port === null) return;
    flashStore.set({ ...kIdleFlash, state: "starting", port });
    control.setFlashing(true);
    try {
      await invoke("firmware_flash", { port, baud: null });
      if (flashStore.getState().state === "starting") flashStore.set({ ...flashStore.getState(), state: "running", phase: "writing" });
    } catch (error) {
      flashStore.set({ ...kIdleFlash, state: "refused", port, refusal: readError(error).code });
      control.setFlashing(false);
    }
  };

  const problems = report ? [...report.missing.map((m) => bundleProblem(t, m)), ...(report.espflashMissing ? [t("firmware.espflashMissing")] : [])] : [];
  const flashing = isFlashing(run);
  return (
    <div className="vt-bridge-part" data-testid="bridge-firmware">
      <h3 className="vt-bridge-subtitle">{t("firmware.title")}</h3>
      <dl className="vt-facts">
        <dt>{t("firmware.bundled")}</dt>
        <dd data-testid="bridge-firmware-bundled">{version ?? t("firmware.unknown")}</dd>
        <dt>{t("firmware.onBoard")}</dt>
        <dd data-testid="bridge-firmware-board">{probe?.fwVersion ?? t("firmware.unknown")}</dd>
      </dl>
      {report === null ? null : report.ready ? (
        <p className="vt-hint" data-testid="bridge-firmware-complete">
          {t("firmware.complete")}
        </p>
      ) : (
        <div className="vt-banner vt-banner-warn" data-testid="bridge-firmware-missing">
          <span>{t("firmware.incomplete")}</span>
          <ul className="vt-checks">
            {problems.map((problem) => (
              <li key={problem}>{problem}</li>
            ))}
          </ul>
        </div>
      )}
      <div className="vt-bridge-row">
        <Button kind="primary" data-testid="bridge-flash" disabled={report?.ready !== true || port === null || flashing} onClick={() => void flash()}>
          {t("firmware.flash")}
        </Button>
        {port === null ? <span className="vt-hint">{t("firmware.needsPort")}</span> : null}
      </div>
      {run.state === "refused" && run.refusal !== null ? (
        <p className="vt-err" data-testid="bridge-flash-refusal" data-code={run.refusal}>
          {failureSentence(t, "flash", run.refusal)}
        </p>
      ) : null}
      <FlashProgress />
    </div>
  );
}

export function Ch340Section() {
  const { t } = useTranslation("bridge");
  const devices = useDevices();
  const [status, setStatus] = useState<string | null>(null);
  const [installer, setInstaller] = useState(false);
  const [said, setSaid] = useState<{ ok: boolean; text: string } | null>(null);

  const check = useCallback(() => {
    invoke<unknown>("ch340_driver_status").then(
      (answer) => setStatus(typeof answer === "string" ? answer : null),
      () => setStatus(null),
    );
    invoke<unknown>("ch340_installer_available").then(
      (answer) => setInstaller(answer === true),
      () => setInstaller(false),
    );
  }, []);
  useEffect(check, [check]);

  const driverMissing = devices.bridges.some((b) => b.role === "serial_uart" && !b.serialDriverOk);
  // Only where the system has the driver to offer: it reports the chip, or the snapshot says the
  // adapter lacks its driver. Elsewhere the chip needs nothing from the user.
  if (status === null || (status === "absent" && !driverMissing)) return null;
  const needsInstall = status === "needs_install" || driverMissing;
  const install = async () => {
    try {
      await invoke("ch340_install_driver");
      setSaid({ ok: true, text: t("ch340.launched") });
    } catch (error) {
      setSaid({ ok: false, text: failureSentence(t, "ch340", readError(error).code) });
    }
  };
  return (
    <div className="vt-bridge-part" data-testid="bridge-ch340" data-status={status}>
      <h3 className="vt-bridge-subtitle">{t("ch340.title")}</h3>
      <p className={needsInstall ? "vt-err" : "vt-hint"}>{t(`ch340.status.${status === "ok" || status === "needs_install" ? status : "absent"}`)}</p>
      <div className="vt-bridge-row">
        {needsInstall ? (
          installer ? (
            <Button kind="primary" data-testid="bridge-ch340-install" onClick={() => void install()}>
              {t("ch340.install")}
            </Button>
          ) : (
            <span className="vt-hint">{t("ch340.notBundled")}</span>
          )
        ) : null}
        <Button data-testid="bridge-ch340-check" onClick={check}>
          {t("ch340.check")}
        </Button>
      </div>
      {said ? (
        <p className={said.ok ? "vt-ok" : "vt-err"} data-testid="bridge-ch340-result">
          {said.text}
        </p>
      ) : null}
    </div>
  );
}
