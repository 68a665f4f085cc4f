import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n";
import { kIosCheckEvent } from "../iosCheck";
import { connectionStore, type ConnectionState } from "../base/connectionStore";
import { renderShell, settle } from "../testing/renderShell";

const kPort = "/dev/ttyUSB0";
const probe = (profile: string | null) => ({ status: "ready", port: kPort, profile, boardId: "A0B1C2D3E4F5" });

let tokens = 0;
const table = {
  cursor_link_status: () => ({ phase: "offline" }),
  cursor_link_trusted: () => null,
  cursor_link_capabilities: () => ({ desktopVersion: "0.10.3100", protocol: 1, bundledAppVersion: "2.4.0" }),
  esp32_route_status: () => ({ open: false, generation: 0, attempt: 0, firmwareTooOld: false, peerAbsent: false }),
  lan_network_candidates: () => ({ generation: 1, selectedInterfaceId: null, selectionReason: "none", requiresConfirmation: false, candidates: [] }),
  lan_app_install_info: () => Promise.reject("lan_server_unavailable"),
  lan_ios_check_start: () => {
    const token = `ios${++tokens}`;
    return { url: `http://192.168.1.20:8421/ios-check?t=${token}`, token, qrSvg: "<svg></svg>", expiresInSeconds: 7200, reachable: true };
  },
  lan_ios_check_stop: () => null,
  lan_upload_start: () => ({ token: "up1", bookmarkUrl: "http://192.168.1.20:8421/", qrSvg: "<svg></svg>", reachable: true }),
  lan_upload_stop: () => null,
};

async function openPhoneApp(connection: Partial<ConnectionState>, language = "en") {
  tokens = 0;
  const view = await renderShell(table);
  // set once the frame's own connection choice has run over the table's (empty) port list
  await settle();
  act(() => connectionStore.set(connection));
  await act(async () => void (await i18next.changeLanguage(language)));
  fireEvent.click(screen.getByTestId("nav-app"));
  await settle();
  return view;
}

const variant = () => (screen.queryByTestId("phone-app-ios") ? "ios" : screen.queryByTestId("phone-app") ? "app" : "none");
const text = (testId: string) => screen.queryByTestId(testId)?.textContent ?? null;

describe("Phone App page on the bridge", () => {
  it.each<{ connection: Partial<ConnectionState>; shown: string }>([
    { connection: { effectiveMethod: "esp32", serialPort: kPort, esp32Probe: probe("ios") }, shown: "ios" },
    { connection: { effectiveMethod: "esp32", serialPort: kPort, esp32Probe: probe("android") }, shown: "app" },
    { connection: { effectiveMethod: "esp32", serialPort: kPort, esp32Probe: probe(null) }, shown: "app" },
    { connection: { effectiveMethod: "esp32", serialPort: kPort, esp32Probe: null }, shown: "app" },
    // an iOS bridge that is not the route: the cable to an Android phone is
    { connection: { effectiveMethod: "aoa", serialPort: kPort, esp32Probe: probe("ios") }, shown: "app" },
  ])("route $connection.effectiveMethod, profile $connection.esp32Probe.profile shows the $shown variant", async ({ connection, shown }) => {
    const { double } = await openPhoneApp(connection);
    expect(variant()).toBe(shown);
    // the iOS variant has no App link to ask about
    expect(double.callsOf("cursor_link_capabilities").length > 0).toBe(shown === "app");
  });

  it.each([
    {
      language: "en",
      bridge: "DI Dozavo on /dev/ttyUSB0 · iPhone and iPad profile",
      upload: "Screenshots from the iPhone or iPad",
      firstStep: "Plug the bridge into this PC, and its phone end into the iPhone or iPad.",
      check: "Run iOS check…",
    },
    {
      language: "zh-Hans",
      bridge: "DI Dozavo 在 /dev/ttyUSB0 · iPhone 和 iPad 配置",
      upload: "来自 iPhone 或 iPad 的截图",
      firstStep: "将桥接器插入本电脑，另一端接到 iPhone 或 iPad。",
      check: "运行 iOS 自检…",
    },
  ])("shows the upload card and the bridge's setup guide in $language", async ({ language, bridge, upload, firstStep, check }) => {
    await openPhoneApp({ effectiveMethod: "esp32", serialPort: null, esp32Probe: probe("ios") }, language);
    expect(text("phone-ios-bridge")).toBe(bridge);
    expect(screen.getByTestId("phone-ios-upload").querySelector(".vt-card-title")?.textContent).toBe(upload);
    expect(screen.getByTestId("phone-ios-steps").children[0].textContent).toBe(firstStep);
    expect(screen.getByTestId("phone-ios-steps").children).toHaveLength(4);
    expect(text("phone-ios-check")).toBe(check);
    await act(async () => void (await i18next.changeLanguage("en")));
  });

  it("opens the upload code with the iPhone hint", async () => {
    const { double } = await openPhoneApp({ effectiveMethod: "esp32", serialPort: kPort, esp32Probe: probe("ios") });
    fireEvent.click(screen.getByTestId("phone-ios-scan"));
    await settle();
    expect(double.callsOf("lan_upload_start")).toHaveLength(1);
    expect(screen.getByTestId("phone-upload-dialog").textContent).toContain("On the iPhone, take a screenshot");
  });

  it("hosts the iOS check fed by its own session's reports, and keeps the last result on the guide", async () => {
    const { double } = await openPhoneApp({ effectiveMethod: "esp32", serialPort: kPort, esp32Probe: probe("ios") });
    expect(screen.queryByTestId("phone-ios-last-check")).toBeNull();
    fireEvent.click(screen.getByTestId("phone-ios-check"));
    await settle();
    expect(screen.getByTestId("ios-check-url").textContent).toBe("http://192.168.1.20:8421/ios-check?t=ios1");
    const report = (token: string, payload: object) => double.fire(kIosCheckEvent, { payload: JSON.stringify(payload), token });
    report("ios1", { kind: "env", deviceGuide: "iphone", iosVersion: "18.1", screenW: 390, screenH: 844 });
    report("someone-else", { kind: "key", key: "a", code: "KeyA" });
    report("ios1", { kind: "touchstart", count: 2, points: [], changed: [] });
    await settle();
    expect(text("ios-check-device")).toBe("iPhone · iOS 18.1");
    fireEvent.click(screen.getByText("Done"));
    await settle();
    expect(screen.queryByTestId("ios-check-dialog")).toBeNull();
    expect(double.callsOf("lan_ios_check_stop")).toEqual([{ token: "ios1" }]);
    expect(text("phone-ios-last-check")).toBe("Last check: iPhone · iOS 18.1 · 2 of 4 inputs received");
  });

  it("follows the connection: the bridge switched to iPhone and iPad turns the page into the iOS variant and back", async () => {
    await openPhoneApp({ effectiveMethod: "esp32", serialPort: kPort, esp32Probe: probe("android") });
    expect(variant()).toBe("app");
    act(() => connectionStore.set({ esp32Probe: probe("ios") }));
    expect(variant()).toBe("ios");
    act(() => connectionStore.set({ effectiveMethod: "aoa" }));
    expect(variant()).toBe("app");
  });
});
