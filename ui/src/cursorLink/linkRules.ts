// What the phone-link screens derive from the cursor link's answers: the link's state words, the
// status line, the route badge, the versions line, the Phone App page's connection card and the
// install cards.
import { isRecord } from "../base/records";

export const kCursorLinkEvent = "vokta://cursor-link";
export const kCursorLinkCalEvent = "vokta://cursor-link-cal";
export const kLanApkAccessEvent = "vokta://lan-apk-access";
// the desktop took back a pairing offer before it expired (too many wrong codes tried)
export const kCursorLinkOfferEvent = "vokta://cursor-link-offer";
// a linked phone the desktop could not remember: it has to pair again next time
export const kCursorLinkTrustEvent = "vokta://cursor-link-trust";
export const kNoValue = "—";

// "waiting" is the screens' own word for no status read yet.
export type LinkPhase = "waiting" | "connected" | "incompatible" | "offline";
export type LinkRoute = "lan" | "usbEsp32";

export interface LinkValues {
  phase: LinkPhase;
  negotiation?: string;
  appVersion?: string;
  switchReason?: string;
  // kept only while connected
  name?: string;
  deviceKey?: string;
  route?: LinkRoute;
}

export interface TrustedDevice {
  deviceKey: string;
  name: string;
  appVersion: string;
  lastConnectedAt: string;
}

export interface Capabilities {
  desktopVersion: string;
  protocol: number;
  bundledAppVersion: string;
}

export interface RouteStatus {
  open: boolean;
  generation: number;
  attempt: number;
  nextRetryAt?: string | null;
  port?: string | null;
  firmwareTooOld: boolean;
  fwProto?: number | null;
  peerAbsent: boolean;
  error?: string | null;
}

export interface PairingOffer {
  host: string;
  port: number;
  token: string;
  payload: string;
  qrSvg: string;
  manualCode: string;
  expiresInSeconds: number;
  reachable: boolean;
}

export const kWaiting: LinkValues = { phase: "waiting" };

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

export function applyStatus(payload: unknown): LinkValues {
  if (!isRecord(payload)) return kWaiting;
  const phase = payload.phase;
  const known: LinkPhase = phase === "connected" || phase === "incompatible" || phase === "offline" ? phase : "offline";
  const values: LinkValues = {
    phase: known,
    negotiation: text(payload.negotiation),
    appVersion: text(payload.appVersion),
    switchReason: text(payload.switchReason),
  };
  if (known === "connected") {
    values.name = text(payload.name);
    values.deviceKey = text(payload.deviceKey);
    values.route = payload.route === "usbEsp32" ? "usbEsp32" : payload.route === "lan" ? "lan" : undefined;
  }
  return values;
}

export function readTrusted(answer: unknown): TrustedDevice | null {
  if (!isRecord(answer)) return null;
  return {
    deviceKey: text(answer.deviceKey) ?? "",
    name: text(answer.name) ?? "",
    appVersion: text(answer.appVersion) ?? "",
    lastConnectedAt: text(answer.lastConnectedAt) ?? "",
  };
}

export function isConnected(status: LinkValues): boolean {
  return status.phase === "connected";
}

export function isIncompatible(status: LinkValues): boolean {
  return status.phase === "incompatible" || (status.negotiation !== undefined && status.negotiation !== "compatible");
}

// An empty key proves nothing: the linked phone is the trusted one only when both keys are known
// and equal.
export function isTrustedOnline(status: LinkValues, trusted: TrustedDevice | null): boolean {
  if (!isConnected(status) || trusted === null) return false;
  const key = status.deviceKey ?? "";
  return key !== "" && trusted.deviceKey !== "" && key === trusted.deviceKey;
}

export interface PairView {
  status: LinkValues;
  trusted: TrustedDevice | null;
  capabilities: Capabilities | null;
  route: RouteStatus | null;
  rebind: boolean;
  // the desktop withdrew the dialog's offer after too many wrong codes
  offerWithdrawn: boolean;
}

export function bridgeOpen(view: Pick<PairView, "route">): boolean {
  return view.route?.open === true;
}

export function bridgePaired(view: Pick<PairView, "status">): boolean {
  return isConnected(view.status) && view.status.route === "usbEsp32";
}

export function showPairingCode(view: PairView): boolean {
  return (view.trusted === null || view.rebind || isIncompatible(view.status)) && !bridgeOpen(view);
}

// "0.0.0" is the desktop's word for a package version it cannot tell, never a version to compare.
export function isStaleApp(view: Pick<PairView, "trusted" | "capabilities">): boolean {
  const app = view.trusted?.appVersion ?? "";
  const bundled = view.capabilities?.bundledAppVersion ?? "";
  return app !== "" && bundled !== "" && bundled !== "0.0.0" && app !== bundled;
}

export type StatusLine = { kind: "connected"; name: string | null } | { kind: "mismatch" | "staleApp" | "noCode" | "waiting" };

export function statusLine(view: PairView): StatusLine {
  if (isConnected(view.status)) return { kind: "connected", name: view.status.name ? view.status.name : null };
  if (isIncompatible(view.status)) return { kind: "mismatch" };
  if (isStaleApp(view)) return { kind: "staleApp" };
  // a phone would pair with the code, and none is offered: no phone is waited for
  if (view.offerWithdrawn && showPairingCode(view)) return { kind: "noCode" };
  return { kind: "waiting" };
}

export function routeBadge(status: LinkValues): LinkRoute | null {
  return isConnected(status) && status.route !== undefined ? status.route : null;
}

export interface VersionsLine {
  app: string;
  desktop: string;
}

export function versionsLine(status: LinkValues, capabilities: Capabilities | null): VersionsLine | null {
  if (!isConnected(status) && !isIncompatible(status)) return null;
  const app = status.appVersion ?? "";
  const desktop = capabilities?.desktopVersion ?? "";
  if (app === "" && desktop === "") return null;
  return { app: app || kNoValue, desktop: desktop || kNoValue };
}

// The name on the trusted phone card of the pairing dialog.
export function trustedCardName(view: PairView): string {
  return isTrustedOnline(view.status, view.trusted) && view.status.name ? view.status.name : (view.trusted?.name ?? "");
}

export type ConnectionLine = "usbCable" | "online" | "offline";

export type ConnectionCard =
  | { kind: "none" }
  | {
      kind: "phone";
      name: string | null;
      line: ConnectionLine;
      appVersion: string | null;
      lastConnectedAt: string | null;
      mismatch: boolean;
    };

// The Phone App page's connection card.
export function connectionCard(status: LinkValues, trusted: TrustedDevice | null): ConnectionCard {
  const online = isConnected(status);
  if (!online && trusted === null) return { kind: "none" };
  const trustedOnline = isTrustedOnline(status, trusted);
  const name = (online && status.name) || trusted?.name || null;
  const fromStatus = status.appVersion || null;
  const fromTrusted = trusted?.appVersion || null;
  const appVersion = online ? (fromStatus ?? (trustedOnline ? fromTrusted : null)) : (fromTrusted ?? fromStatus);
  const line: ConnectionLine = !online ? "offline" : status.route === "usbEsp32" ? "usbCable" : "online";
  const showLast = !online || trustedOnline;
  return {
    kind: "phone",
    name,
    line,
    appVersion,
    lastConnectedAt: showLast && trusted?.lastConnectedAt ? trusted.lastConnectedAt : null,
    mismatch: isIncompatible(status),
  };
}

// The app version the Phone App page compares with the shipped package.
export function shouldWarnVersion(card: ConnectionCard, status: LinkValues, capabilities: Capabilities | null): boolean {
  if (card.kind !== "phone" || card.appVersion === null || isIncompatible(status)) return false;
  const bundled = capabilities?.bundledAppVersion ?? "";
  return bundled !== "" && card.appVersion !== bundled;
}

export interface LanInstallInfo {
  url: string;
  host: string;
  port: number;
  qrSvg: string;
  version: string;
  available: boolean;
  reachable: boolean;
  generation: number;
  interfaceId: string;
}

export interface ServerInstallInfo {
  available: boolean;
  url: string;
  qrSvg: string;
  version: string;
  md5Short: string;
}

export interface InstallCards {
  lan: boolean;
  cloud: boolean;
  notice: "offline" | "unavailable" | null;
}

// lan is null when the desktop could not answer, which leaves the phone no LAN download.
export function installCards(lan: LanInstallInfo | null, server: ServerInstallInfo | null): InstallCards {
  const reachable = lan !== null && lan.reachable;
  const lanCard = reachable && lan.available;
  const cloud = server?.available === true;
  const notice = !reachable ? "offline" : !lan.available && !cloud ? "unavailable" : null;
  return { lan: lanCard, cloud, notice };
}

// The code of a refused call, or the screen's own word when the answer names none.
// Whether an offer notice withdraws the offer of that token.
export function withdrawsOffer(payload: unknown, token: string | null): boolean {
  return token !== null && isRecord(payload) && payload.state === "withdrawn" && payload.token === token;
}

export interface TrustNotSaved {
  code: string;
  error: string;
}

// The failure a trust notice reports, or null when the payload is none: the code is the text before
// the first ": ", the cause follows it.
export function trustNotSaved(payload: unknown): TrustNotSaved | null {
  if (!isRecord(payload) || payload.state !== "saveFailed" || typeof payload.error !== "string") return null;
  const error = payload.error;
  const cut = error.indexOf(": ");
  return { code: cut < 0 ? error : error.slice(0, cut), error };
}
