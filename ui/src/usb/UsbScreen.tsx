// The USB devices page: the phones of the device snapshot, the chosen phone's accessory check
// and input test, its driver panel, the bridge section, and the driver maintenance section at
// the foot.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { BridgeSection } from "../bridge";
import { useDeviceRefresh, useDevices, type PhoneInfo } from "../providers";
import { usePlatformCapabilities } from "../providers";
import { useVerification } from "../providers";
import { useConnection } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import { checkAoaSupport, readinessOf, testHidKeyboard, type AoaSupport, type HidTestResult } from "./accessoryProbe";
import { DriverMaintenance } from "./DriverMaintenance";
import { DriverPanel } from "./DriverPanel";
import { UsbAccessNotice } from "./UsbAccessNotice";
import "./usb.css";

function PhoneBlock({ phone, needsActivation, cable }: { phone: PhoneInfo; needsActivation: boolean | null; cable: boolean }) {
  const { t } = useTranslation("usb");
  const refresh = useDeviceRefresh();
  const { markReady } = useVerification();
  const [probe, setProbe] = useState<AoaSupport | null>(null);
  const [test, setTest] = useState<HidTestResult | null>(null);
  const [running, setRunning] = useState(false);
  const run = useRef(0);
  const { platformId } = phone;
  const snapshotReady = phone.state === "ready";

  const check = useCallback(async () => {
    const mine = ++run.current;
    setRunning(true);
    setProbe(null);
    setTest(null);
    const support = await checkAoaSupport(platformId);
    if (mine !== run.current) return;
    setProbe(support);
    if (support.status === "supported") {
      const result = await testHidKeyboard(platformId);
      if (mine !== run.current) return;
      setTest(result);
      markReady(platformId, result.ok);
    }
    setRunning(false);
  }, [platformId, markReady]);

  useEffect(() => {
    // the counter, not a node: a check still running when this effect ends sees it moved on
    const runs = run;
    if (!snapshotReady) void check();
    return () => {
      runs.current++;
    };
  }, [snapshotReady, check]);

  const readiness = readinessOf(phone.state, test, probe);
  const changed = useCallback(() => {
    refresh();
    void check();
  }, [refresh, check]);

  return (
    <div className="vt-phone-block" data-testid="usb-phone-block">
      <section className="vt-probe" data-testid="usb-probe">
        <div className="vt-driver-heading">
          <h2 className="vt-section-title">{t("probe.title")}</h2>
          <span className={`vt-badge vt-readiness-${readiness}`} data-testid="usb-readiness" data-readiness={readiness}>
            {t(`probe.readiness.${readiness}`)}
          </span>
          <Button data-testid="usb-probe-again" disabled={running} onClick={() => void check()}>
            {t("probe.again")}
          </Button>
        </div>
        {running && !probe ? <p className="vt-hint">{t("probe.checking")}</p> : null}
        {probe ? (
          <p className="vt-hint" data-testid="usb-probe-status" data-status={probe.status}>
            {probe.status === "supported" || probe.status === "not_supported" || probe.status === "cannot_open"
              ? t(`probe.status.${probe.status}`, { version: probe.version ?? "?", reason: probe.reason ?? "?" })
              : probe.status}
          </p>
        ) : null}
        {test ? (
          <p className={test.ok ? "vt-ok" : "vt-err"} data-testid="usb-test-result">
            {test.ok ? t("probe.testOk", { steps: test.totalSteps ?? 0, micros: test.maxStepMicros ?? 0 }) : t("probe.testFailed", { code: test.code ?? "?" })}
          </p>
        ) : null}
      </section>
      {cable ? <DriverPanel phone={phone} ready={readiness === "ready"} needsActivation={needsActivation} onChanged={changed} /> : null}
    </div>
  );
}

export function UsbScreen() {
  const { t } = useTranslation("usb");
  const { phones, usbAccess } = useDevices();
  const capabilities = usePlatformCapabilities();
  const { effectiveMethod } = useConnection();
  const [chosen, setChosen] = useState<string | null>(null);
  const phone = phones.find((p) => p.platformId === chosen) ?? phones[0] ?? null;
  const needsActivation = capabilities === null ? null : capabilities.needsDriverActivation !== false;

  return (
    <div className="vt-usb" data-testid="usb-screen">
      <h2 className="vt-section-title">{t("phones")}</h2>
      <UsbAccessNotice access={usbAccess} vendorIds={phones.map((p) => p.vid)} />
      {phones.length === 0 ? (
        <p className="vt-hint" data-testid="usb-no-phone">
          {t("noPhone")}
        </p>
      ) : (
        <ul className="vt-list" data-testid="usb-phones">
          {phones.map((p) => (
            <li key={p.platformId}>
              <button
                type="button"
                className={p === phone ? "vt-list-row vt-phone-row vt-phone-current" : "vt-list-row vt-phone-row"}
                data-testid="usb-phone"
                data-platform-id={p.platformId}
                aria-pressed={p === phone}
                onClick={() => setChosen(p.platformId)}
              >
                <span>{p.name}</span>
                <span className="vt-mono vt-hint">{p.platformId}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {phone ? <PhoneBlock key={phone.platformId} phone={phone} needsActivation={needsActivation} cable={effectiveMethod === "aoa"} /> : null}
      <BridgeSection />
      {needsActivation === true ? <DriverMaintenance /> : null}
    </div>
  );
}
