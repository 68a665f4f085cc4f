import { describe, expect, it } from "vitest";
import {
  applyStatus,
  connectionCard,
  installCards,
  isTrustedOnline,
  routeBadge,
  showPairingCode,
  shouldWarnVersion,
  statusLine,
  versionsLine,
  type Capabilities,
  type LanInstallInfo,
  type LinkValues,
  type PairView,
  type RouteStatus,
  type ServerInstallInfo,
  type TrustedDevice,
} from "./linkRules";

const trusted = (deviceKey: string, extra: Partial<TrustedDevice> = {}): TrustedDevice => ({
  deviceKey,
  name: "Pixel 8",
  appVersion: "2.4.0",
  lastConnectedAt: "2026-12-01T10:00:00Z",
  ...extra,
});
const connected = (extra: Partial<LinkValues> = {}): LinkValues => ({ phase: "connected", negotiation: "compatible", ...extra });
const caps: Capabilities = { desktopVersion: "0.10.3100", protocol: 1, bundledAppVersion: "2.4.0" };
const route = (extra: Partial<RouteStatus> = {}): RouteStatus => ({
  open: false,
  generation: 0,
  attempt: 0,
  firmwareTooOld: false,
  peerAbsent: false,
  ...extra,
});
const view = (extra: Partial<PairView>): PairView => ({
  status: { phase: "waiting" },
  trusted: null,
  capabilities: caps,
  route: null,
  rebind: false,
  offerWithdrawn: false,
  ...extra,
});

describe("link status values", () => {
  it("keeps name, key and route only while connected", () => {
    expect(applyStatus({ phase: "offline", name: "A", deviceKey: "k", route: "lan", switchReason: "lanLost" })).toEqual({
      phase: "offline",
      negotiation: undefined,
      appVersion: undefined,
      switchReason: "lanLost",
    });
    expect(applyStatus({ phase: "connected", name: "A", deviceKey: "k", route: "usbEsp32" })).toMatchObject({ name: "A", deviceKey: "k", route: "usbEsp32" });
  });

  it.each([
    { name: "equal keys", status: connected({ deviceKey: "k1" }), device: trusted("k1"), online: true },
    { name: "other key", status: connected({ deviceKey: "k2" }), device: trusted("k1"), online: false },
    { name: "phone without a key", status: connected(), device: trusted("k1"), online: false },
    { name: "trusted without a key", status: connected({ deviceKey: "k1" }), device: trusted(""), online: false },
    { name: "both keys empty", status: connected({ deviceKey: "" }), device: trusted(""), online: false },
    { name: "no trusted phone", status: connected({ deviceKey: "k1" }), device: null, online: false },
    { name: "offline", status: { phase: "offline" } as LinkValues, device: trusted("k1"), online: false },
  ])("trusted online with $name: $online", ({ status, device, online }) => {
    expect(isTrustedOnline(status, device)).toBe(online);
  });

  it.each([
    { name: "no trusted phone", v: view({}), shown: true },
    { name: "trusted phone offline", v: view({ trusted: trusted("k1") }), shown: false },
    { name: "rebinding", v: view({ trusted: trusted("k1"), rebind: true }), shown: true },
    {
      name: "incompatible with a trusted phone",
      v: view({ trusted: trusted("k1"), status: { phase: "incompatible", negotiation: "appOutdated" } }),
      shown: true,
    },
    { name: "a negotiation other than compatible", v: view({ trusted: trusted("k1"), status: connected({ negotiation: "desktopOutdated" }) }), shown: true },
    { name: "bridge open, nothing trusted", v: view({ route: route({ open: true }) }), shown: false },
    { name: "bridge closed with an error", v: view({ route: route({ error: "serial_open_failed" }) }), shown: true },
  ])("pairing code with $name: $shown", ({ v, shown }) => {
    expect(showPairingCode(v)).toBe(shown);
  });

  it.each([
    {
      name: "connected before mismatch",
      v: view({ status: connected({ name: "Pixel", negotiation: "appOutdated" }) }),
      line: { kind: "connected", name: "Pixel" },
    },
    { name: "connected without a name", v: view({ status: connected({ name: "" }) }), line: { kind: "connected", name: null } },
    {
      name: "mismatch before a stale app",
      v: view({ status: { phase: "incompatible" }, trusted: trusted("k", { appVersion: "1.0.0" }) }),
      line: { kind: "mismatch" },
    },
    { name: "stale app", v: view({ status: { phase: "offline" }, trusted: trusted("k", { appVersion: "1.0.0" }) }), line: { kind: "staleApp" } },
    { name: "same app version", v: view({ status: { phase: "offline" }, trusted: trusted("k") }), line: { kind: "waiting" } },
    {
      name: "a desktop that cannot tell its package",
      v: view({ trusted: trusted("k", { appVersion: "1.0.0" }), capabilities: { ...caps, bundledAppVersion: "0.0.0" } }),
      line: { kind: "waiting" },
    },
    { name: "nothing yet", v: view({}), line: { kind: "waiting" } },
    // with its code withdrawn, no phone can pair: nothing is waited for
    { name: "the offer withdrawn", v: view({ offerWithdrawn: true }), line: { kind: "noCode" } },
    {
      name: "connected with the offer withdrawn",
      v: view({ status: connected({ name: "Pixel" }), offerWithdrawn: true }),
      line: { kind: "connected", name: "Pixel" },
    },
    { name: "mismatch with the offer withdrawn", v: view({ status: { phase: "incompatible" }, offerWithdrawn: true }), line: { kind: "mismatch" } },
    { name: "the trusted phone awaited, the offer withdrawn", v: view({ trusted: trusted("k"), offerWithdrawn: true }), line: { kind: "waiting" } },
  ])("status line: $name", ({ v, line }) => {
    expect(statusLine(v)).toEqual(line);
  });

  it.each([
    { status: connected({ route: "lan" }), badge: "lan" },
    { status: connected({ route: "usbEsp32" }), badge: "usbEsp32" },
    { status: connected(), badge: null },
    { status: { phase: "offline", route: "lan" } as LinkValues, badge: null },
  ])("route badge of $status.phase over $status.route: $badge", ({ status, badge }) => {
    expect(routeBadge(status)).toBe(badge);
  });

  it.each([
    { name: "connected, both known", status: connected({ appVersion: "2.4.0" }), c: caps, line: { app: "2.4.0", desktop: "0.10.3100" } },
    { name: "no app version", status: connected(), c: caps, line: { app: "—", desktop: "0.10.3100" } },
    { name: "no capabilities", status: { phase: "incompatible", appVersion: "1.0.0" } as LinkValues, c: null, line: { app: "1.0.0", desktop: "—" } },
    { name: "nothing known", status: connected(), c: null, line: null },
    { name: "offline", status: { phase: "offline", appVersion: "2.4.0" } as LinkValues, c: caps, line: null },
  ])("versions line, $name", ({ status, c, line }) => {
    expect(versionsLine(status, c)).toEqual(line);
  });
});

describe("Phone App connection card", () => {
  it.each([
    { name: "nothing paired, nothing linked", status: { phase: "offline" } as LinkValues, device: null, card: { kind: "none" } },
    {
      name: "trusted phone online over the bridge",
      status: connected({ name: "Live", deviceKey: "k1", route: "usbEsp32" }),
      device: trusted("k1"),
      card: { kind: "phone", name: "Live", line: "usbCable", appVersion: "2.4.0", lastConnectedAt: "2026-12-01T10:00:00Z", mismatch: false },
    },
    {
      name: "another phone online over the LAN",
      status: connected({ name: "Other", deviceKey: "k2", route: "lan", appVersion: "2.5.0" }),
      device: trusted("k1"),
      card: { kind: "phone", name: "Other", line: "online", appVersion: "2.5.0", lastConnectedAt: null, mismatch: false },
    },
    {
      name: "a keyless phone online with a trusted one",
      status: connected({ route: "lan" }),
      device: trusted("k1"),
      card: { kind: "phone", name: "Pixel 8", line: "online", appVersion: null, lastConnectedAt: null, mismatch: false },
    },
    {
      name: "trusted phone offline",
      status: { phase: "offline" } as LinkValues,
      device: trusted("k1"),
      card: { kind: "phone", name: "Pixel 8", line: "offline", appVersion: "2.4.0", lastConnectedAt: "2026-12-01T10:00:00Z", mismatch: false },
    },
    {
      name: "refused phone with a trusted one",
      status: { phase: "incompatible", negotiation: "appOutdated", appVersion: "1.0.0" } as LinkValues,
      device: trusted("k1", { appVersion: "" }),
      card: { kind: "phone", name: "Pixel 8", line: "offline", appVersion: "1.0.0", lastConnectedAt: "2026-12-01T10:00:00Z", mismatch: true },
    },
  ])("$name", ({ status, device, card }) => {
    expect(connectionCard(status, device)).toEqual(card);
  });

  it.each([
    { name: "older app", status: connected({ appVersion: "2.3.0" }), warn: true },
    { name: "same app", status: connected({ appVersion: "2.4.0" }), warn: false },
    { name: "refused link", status: { phase: "incompatible", appVersion: "2.3.0" } as LinkValues, warn: false },
  ])("install warning for $name: $warn", ({ status, warn }) => {
    expect(shouldWarnVersion(connectionCard(status, null), status, caps)).toBe(warn);
  });
});

describe("install cards", () => {
  const lan = (available: boolean): LanInstallInfo => ({
    url: "http://192.168.1.5:8423/app/vokta.apk",
    host: "192.168.1.5",
    port: 8423,
    qrSvg: "<svg/>",
    version: "2.4.0",
    available,
    reachable: true,
    generation: 3,
    interfaceId: "{A}",
  });
  const server = (available: boolean): ServerInstallInfo => ({
    available,
    url: available ? "https://vokta.example/d/mobile/" : "",
    qrSvg: "",
    version: "",
    md5Short: "",
  });

  it.each([
    { name: "both downloads", l: lan(true), s: server(true), cards: { lan: true, cloud: true, notice: null } },
    { name: "only the cloud", l: lan(false), s: server(true), cards: { lan: false, cloud: true, notice: null } },
    { name: "neither", l: lan(false), s: server(false), cards: { lan: false, cloud: false, notice: "unavailable" } },
    { name: "LAN answer failed", l: null, s: server(false), cards: { lan: false, cloud: false, notice: "offline" } },
    { name: "LAN not reachable, cloud there", l: { ...lan(true), reachable: false }, s: server(true), cards: { lan: false, cloud: true, notice: "offline" } },
    { name: "server not answered yet", l: lan(false), s: null, cards: { lan: false, cloud: false, notice: "unavailable" } },
  ])("$name", ({ l, s, cards }) => {
    expect(installCards(l, s)).toEqual(cards);
  });
});
