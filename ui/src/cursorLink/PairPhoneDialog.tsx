// The "Pair phone" dialog: the only screen that starts pairing offers. It keeps at most one live
// offer token and stops it before the next offer and when it closes.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import "./cursorLink.css";
import { errorText } from "../cloud";
import { svgImageUrl } from "../ui/svgImage";
import { invoke, listen } from "../ipc/bridge";
import { FirewallBanner, FirewallRepairSuccess } from "../lan";
import { usePlatformCapabilities } from "../providers";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { CalibrateStep, readDisplayDocument, type DisplayDocument } from "./CalibrateStep";
import { InstallCards } from "./InstallCards";
import { udpBlocking, useLanSummary } from "./lanState";
import {
  applyStatus,
  bridgeOpen,
  bridgePaired,
  isConnected,
  isIncompatible,
  isTrustedOnline,
  kCursorLinkCalEvent,
  kCursorLinkEvent,
  kCursorLinkOfferEvent,
  kCursorLinkTrustEvent,
  kWaiting,
  readTrusted,
  routeBadge,
  showPairingCode,
  statusLine,
  trustedCardName,
  trustNotSaved,
  versionsLine,
  withdrawsOffer,
  type Capabilities,
  type LinkValues,
  type PairingOffer,
  type PairView,
  type RouteStatus,
  type TrustedDevice,
  type TrustNotSaved,
} from "./linkRules";
import { kSweepDoneEvent, kSweepProgressEvent, SelfTestRun } from "./selfTest";
import { errorCodeOr } from "../base/errors";

export const kLanRefreshMs = 5000;
export const kRouteRefreshMs = 3000;
export const kChecklistAfterMs = 15000;
// The cursor link's port unless VOKTA_CURSOR_PORT moved it, for help texts before an offer names it.
const kCursorPort = 8422;

export type PairStep = "pair" | "calibrate";

// Subscribes for as long as the caller lives; a subscription that answers after the end is
// dropped at once.
function useEvent(event: string, handler: (payload: unknown) => void, after?: () => void) {
  const latest = useRef(handler);
  latest.current = handler;
  const then = useRef(after);
  then.current = after;
  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | undefined;
    listen(event, (e) => latest.current(e.payload)).then(
      (stop) => {
        if (!live) return stop();
        unlisten = stop;
        then.current?.();
      },
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [event]);
}

function FirewallUdp({ port, verdict }: { port: number; verdict: string }) {
  const { t } = useTranslation("pairing");
  return (
    <div className="vt-hint" data-testid="pair-firewall-udp" data-verdict={verdict}>
      {t("firewallUdp", { port, verdict: t(`firewallVerdicts.${verdict}`, { defaultValue: verdict }) })}
    </div>
  );
}

export function PairPhoneDialog({ onClose, step: firstStep = "pair", installOpen = false }: { onClose: () => void; step?: PairStep; installOpen?: boolean }) {
  const { t } = useTranslation("pairing");
  const [step, setStep] = useState<PairStep>(firstStep);
  const [showInstall, setShowInstall] = useState(installOpen);
  const [offer, setOffer] = useState<PairingOffer | null>(null);
  const [startError, setStartError] = useState<string | null>(null);
  const [withdrawn, setWithdrawn] = useState(false);
  const [notSaved, setNotSaved] = useState<TrustNotSaved | null>(null);
  const [status, setStatus] = useState<LinkValues>(kWaiting);
  const [trusted, setTrusted] = useState<TrustedDevice | null>(null);
  const [capabilities, setCapabilities] = useState<Capabilities | null>(null);
  const [route, setRoute] = useState<RouteStatus | null>(null);
  const [rebind, setRebind] = useState(false);
  const [document, setDocument] = useState<DisplayDocument | null>(null);
  const [checklistDue, setChecklistDue] = useState(false);
  const lan = useLanSummary(kLanRefreshMs);
  const run = useMemo(() => new SelfTestRun((command, args) => invoke(command, args)), []);
  const token = useRef<string | null>(null);
  const offers = useRef(0);
  const open = useRef(true);

  const readStatus = useCallback(async () => {
    const answer = await invoke("cursor_link_status").catch(() => null);
    if (answer !== null && open.current) setStatus(applyStatus(answer));
  }, []);
  const reloadTrusted = useCallback(async () => {
    const answer = await invoke("cursor_link_trusted").catch(() => undefined);
    if (answer !== undefined && open.current) setTrusted(readTrusted(answer));
  }, []);

  const startOffer = useCallback(async () => {
    const kept = token.current;
    token.current = null;
    if (kept !== null) await invoke("cursor_link_stop", { token: kept }).catch(() => {});
    const mine = ++offers.current;
    setOffer(null);
    setStartError(null);
    setWithdrawn(false);
    setNotSaved(null);
    setStatus((s) => ({ ...s, phase: "waiting", name: undefined, deviceKey: undefined }));
    try {
      const answer = await invoke<PairingOffer>("cursor_link_start");
      // a closed dialog or a newer offer leaves this one without a keeper
      if (!open.current || mine !== offers.current) {
        await invoke("cursor_link_stop", { token: answer.token }).catch(() => {});
        return;
      }
      token.current = answer.token;
      setOffer(answer);
    } catch (error) {
      if (open.current && mine === offers.current) setStartError(errorCodeOr(error, "cursor_link_unavailable"));
    }
    await readStatus();
  }, [readStatus]);

  useEffect(() => {
    open.current = true;
    void startOffer();
    invoke<Capabilities>("cursor_link_capabilities").then(
      (c) => open.current && setCapabilities(c),
      () => {},
    );
    const readRoute = () =>
      invoke<RouteStatus>("esp32_route_status").then(
        (r) => open.current && setRoute(r),
        () => {},
      );
    void readRoute();
    const routeTimer = setInterval(readRoute, kRouteRefreshMs);
    return () => {
      open.current = false;
      clearInterval(routeTimer);
      const kept = token.current;
      token.current = null;
      if (kept !== null) invoke("cursor_link_stop", { token: kept }).catch(() => {});
      void run.close();
    };
  }, [startOffer, run]);

  // a new advertised network: the old offer names an address no longer offered
  const lastGeneration = useRef<number | null>(null);
  useEffect(() => {
    const previous = lastGeneration.current;
    lastGeneration.current = lan.generation;
    if (previous !== null && lan.generation !== null && previous !== lan.generation) void startOffer();
  }, [lan.generation, startOffer]);

  useEffect(() => {
    if (!isConnected(status)) setDocument(null);
  }, [status]);

  useEvent(
    kCursorLinkEvent,
    (payload) => {
      const next = applyStatus(payload);
      setStatus(next);
      // a failed save is told right after the link it belongs to
      if (next.phase === "connected") {
        setRebind(false);
        setNotSaved(null);
      }
      void reloadTrusted();
    },
    () => {
      void readStatus();
      void reloadTrusted();
    },
  );
  useEvent(kCursorLinkCalEvent, (payload) => {
    if (payload !== null && typeof payload === "object" && (payload as { kind?: unknown }).kind === "displayState") {
      const doc = readDisplayDocument(payload);
      if (doc) setDocument(doc);
    }
  });
  // the desktop already ended a withdrawn offer: there is nothing left to stop
  useEvent(kCursorLinkOfferEvent, (payload) => {
    if (!withdrawsOffer(payload, token.current)) return;
    token.current = null;
    setWithdrawn(true);
  });
  useEvent(kCursorLinkTrustEvent, (payload) => {
    const failure = trustNotSaved(payload);
    if (failure) setNotSaved(failure);
  });
  useEvent(kSweepProgressEvent, (payload) => run.onProgress(payload));
  useEvent(kSweepDoneEvent, (payload) => run.onDone(payload));

  const linux = usePlatformCapabilities()?.platform === "linux";
  const view: PairView = { status, trusted, capabilities, route, rebind, offerWithdrawn: withdrawn };
  const connected = isConnected(status);
  const incompatible = isIncompatible(status);
  const code = showPairingCode(view);
  const open_ = bridgeOpen(view);
  const paired = bridgePaired(view);
  const line = statusLine(view);
  const badge = routeBadge(status);
  const versions = versionsLine(status, capabilities);
  const waitingForLink = !connected && line.kind !== "noCode" && (code || (open_ && !paired));
  // the first seconds of an offer: nothing to scan yet
  const preparing = code && offer === null && startError === null && !withdrawn;

  useEffect(() => {
    setChecklistDue(false);
    if (!waitingForLink) return;
    const timer = setTimeout(() => setChecklistDue(true), kChecklistAfterMs);
    return () => clearTimeout(timer);
  }, [waitingForLink, offer]);

  const unpair = async () => {
    await invoke("cursor_link_unpair").catch(() => {});
    setRebind(false);
    await reloadTrusted();
    await startOffer();
  };

  const routeError = route !== null && (route.error ?? "") !== "" && !route.firmwareTooOld;

  const pairStep = (
    <div data-testid="pair-step">
      {routeError ? (
        <div className="vt-hint vt-framed" data-testid="pair-route-error">
          {t("bridgeRetrying")}{" "}
          <Button data-testid="pair-reconnect" onClick={() => invoke("esp32_route_retry_now").catch(() => {})}>
            {t("reconnectNow")}
          </Button>
        </div>
      ) : null}
      {connected && trusted !== null && !isTrustedOnline(status, trusted) ? (
        <div className="vt-hint vt-framed" data-testid="pair-other-phone">
          {t("otherPhoneOverUsb")}
        </div>
      ) : null}
      {open_ ? (
        <div className="vt-card" data-testid="pair-bridge">
          <div className="vt-card-title">{paired ? t("usbPaired") : t("bridgeDetected")}</div>
          <div className="vt-hint">{paired ? t("usbPairedHint") : t("bridgeDetectedHint")}</div>
        </div>
      ) : null}
      {code ? (
        <div data-testid="pair-network">
          <div className="vt-hint vt-selectable">{lan.interfaceId !== null ? t("network", { network: lan.network, ip: lan.ipv4 }) : t("noNetwork")}</div>
          {lan.udp ? <FirewallUdp port={lan.udp.port} verdict={lan.udp.verdict} /> : null}
          {/* the pairing code shows only while no USB link to the phone is open */}
          <FirewallBanner protocol="udp" />
        </div>
      ) : null}
      {!connected ? <FirewallRepairSuccess /> : null}
      {!code && trusted !== null ? (
        <div className="vt-card" data-testid="pair-trusted">
          <div className="vt-card-title vt-selectable" data-testid="pair-trusted-name">
            {trustedCardName(view)}
          </div>
          <div className="vt-hint">{isTrustedOnline(status, trusted) ? t("trustedOnline") : t("trustedOffline")}</div>
          {versions ? <div className="vt-hint">{t("versions", { ...versions })}</div> : null}
          <div className="vt-dialog-actions">
            <Button
              data-testid="pair-new"
              onClick={() => {
                setRebind(true);
                void startOffer();
              }}
            >
              {t("pairNew")}
            </Button>
            <Button kind="danger" data-testid="pair-unpair" onClick={() => void unpair()}>
              {t("unpair")}
            </Button>
          </div>
        </div>
      ) : null}
      {code ? (
        <div data-testid="pair-code">
          {startError ? (
            <div className="vt-hint vt-err" role="alert" data-testid="pair-error">
              {errorText(startError, null, "pairing")}
            </div>
          ) : null}
          {withdrawn ? (
            <div className="vt-hint vt-err" role="alert" data-testid="pair-withdrawn">
              {t("offerWithdrawn")}
            </div>
          ) : null}
          {preparing ? (
            <>
              <div className="vt-qr vt-qr-preparing" data-testid="pair-preparing" style={{ width: 200, height: 200 }}>
                {t("preparing")}
              </div>
              {/* the lines the code brings, held in place so that the dialog does not move when it comes */}
              <div aria-hidden="true" data-testid="pair-reserved" style={{ visibility: "hidden" }}>
                <div className="vt-mono">{"\u00a0"}</div>
                <div className="vt-hint">{t("scanHint")}</div>
                <div className="vt-mono">{"\u00a0"}</div>
                <div className="vt-hint">{t("manualHint")}</div>
              </div>
            </>
          ) : null}
          {offer && !offer.reachable ? (
            <div className="vt-hint vt-err" data-testid="pair-unreachable">
              {t("noReachable")}
            </div>
          ) : null}
          {offer && offer.reachable && !withdrawn ? (
            <>
              <img className="vt-qr" data-testid="pair-qr" alt={t("qr")} src={svgImageUrl(offer.qrSvg)} width={200} height={200} />
              <div className="vt-mono vt-selectable" data-testid="pair-address">{`${offer.host}:${offer.port}`}</div>
              <div className="vt-hint">{t("scanHint")}</div>
              {offer.manualCode ? (
                <>
                  <div className="vt-mono vt-selectable" data-testid="pair-manual">{`${offer.host}:${offer.port}:${offer.manualCode}`}</div>
                  <div className="vt-hint">{t("manualHint")}</div>
                </>
              ) : null}
            </>
          ) : null}
        </div>
      ) : null}
      <div className="vt-status-line" data-testid="pair-status" data-kind={line.kind}>
        <span className="vt-selectable">
          {line.kind === "connected" ? t("connected", { name: line.name ?? t("phone") }) : preparing && line.kind === "waiting" ? t("preparing") : t(line.kind)}
        </span>
        {badge ? (
          <span className="vt-badge" data-testid="pair-badge">
            {t(`badge.${badge}`)}
          </span>
        ) : null}
      </div>
      {notSaved ? (
        <div className="vt-hint vt-err" role="alert" data-testid="pair-not-saved">
          <div>
            {t("notSaved", {
              reason: t(`notSavedReasons.${notSaved.code}`, {
                defaultValue: t("notSavedReasons.other", { code: notSaved.code }),
              }),
            })}
          </div>
          <div className="vt-mono vt-selectable" data-testid="pair-not-saved-detail">
            {notSaved.error}
          </div>
        </div>
      ) : null}
      {line.kind === "staleApp" ? (
        <div className="vt-hint" data-testid="pair-stale">
          {t("staleAppNote")}
        </div>
      ) : null}
      {connected && status.switchReason === "usbUp" ? (
        <div className="vt-hint vt-ok" data-testid="pair-usb-up">
          {t("usbUp")}
        </div>
      ) : null}
      {route?.open && route.peerAbsent ? (
        <div className="vt-hint vt-framed" data-testid="pair-peer-absent">
          {t("peerAbsent")}
        </div>
      ) : null}
      {versions ? (
        <div className="vt-hint vt-selectable" data-testid="pair-versions">
          {t("versions", { ...versions })}
        </div>
      ) : null}
      {incompatible && (status.negotiation === "appOutdated" || status.negotiation === "desktopOutdated") ? (
        <div className="vt-card" data-testid="pair-outdated" data-negotiation={status.negotiation}>
          <div className="vt-card-title">{t(`${status.negotiation}Title`)}</div>
          <div className="vt-hint">{t(`${status.negotiation}Body`)}</div>
        </div>
      ) : null}
      <div className="vt-dialog-actions">
        {code ? (
          <Button data-testid="pair-new-code" onClick={() => void startOffer()}>
            {t("newCode")}
          </Button>
        ) : null}
        {rebind ? (
          <Button data-testid="pair-keep" onClick={() => setRebind(false)}>
            {t("keepCurrent")}
          </Button>
        ) : null}
      </div>
      {/* kept in the layout from the start, so that nothing moves under the pointer when it shows */}
      {waitingForLink && !udpBlocking(lan) ? (
        <div
          className="vt-hint vt-framed"
          data-testid="pair-checklist"
          data-due={checklistDue}
          aria-hidden={!checklistDue}
          style={checklistDue ? undefined : { visibility: "hidden" }}
        >
          <div>{t("checklist.title")}</div>
          <ul className="vt-list">
            {(["sameNetwork", "isolation", "vpn", "firewall"] as const).map((k) => (
              <li key={k}>
                {t(k === "firewall" && linux ? "checklist.firewallLinux" : `checklist.${k}`, { port: offer?.port || lan.udp?.port || kCursorPort })}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      <div className="vt-section-title">
        <Button data-testid="pair-install-toggle" onClick={() => setShowInstall((v) => !v)}>
          {showInstall ? t("install.hide") : t("install.show")}
        </Button>
      </div>
      {/* read when the dialog opens, so that a download that starts meanwhile is noticed */}
      <div hidden={!showInstall} data-testid="pair-install">
        <InstallCards lanGeneration={lan.generation} />
        <FirewallBanner protocol="tcp" />
      </div>
    </div>
  );

  return (
    <Modal
      open
      title={t("title")}
      onClose={onClose}
      width={520}
      testId="pair-dialog"
      actions={
        <Button kind="primary" data-testid="pair-close" onClick={onClose}>
          {t("close")}
        </Button>
      }
    >
      <div className="vt-tabs" role="tablist">
        {(["pair", "calibrate"] as const).map((s) => (
          <button
            key={s}
            type="button"
            role="tab"
            aria-selected={step === s}
            data-testid={`pair-tab-${s}`}
            className={step === s ? "vt-tab vt-tab-current" : "vt-tab"}
            onClick={() => setStep(s)}
          >
            {t(`steps.${s}`)}
          </button>
        ))}
      </div>
      {step === "pair" ? (
        pairStep
      ) : (
        <CalibrateStep run={run} connected={connected} document={document} onDocument={setDocument} routePort={route?.open ? (route.port ?? null) : null} />
      )}
    </Modal>
  );
}
