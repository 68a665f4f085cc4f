// The bridge's screens of the end-to-end run, in English and Simplified Chinese: the Diagnostics
// bridge cards without a bridge (each says so; the per-second log switch is stored and sent), and,
// with a DI Dozavo running its iPhone and iPad profile that the app has chosen by itself, the
// Phone App page's iOS variant with the iOS check fed by its session's reports, and the bridge
// cards with the link's figures, the board's platform and name, a rename and the load clamp.
// Screenshots of each.
import assert from "node:assert/strict";
import { join } from "node:path";
import { openFlowPage, wholePageShot, withWholePage } from "./flowPage.mjs";
import { callCount, until, waitForCalls } from "./waits.mjs";

const callsOf = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);
const textOf = async (locator) => (await locator.textContent())?.trim();
const fire = (page, event, payload) => page.evaluate(([e, p]) => window.__VOKTA_TEST_FIRE__(e, p), [event, payload]);

const kTexts = {
  en: {
    none: "The bridge is not connected.",
    logNone: "The bridge is not connected; the log starts with its next link.",
    link: "Serial link on /dev/ttyUSB0 · open",
    profile: "The bridge runs its iPhone and iPad profile.",
    name: "The phone sees “Merzo DI Dozavo”.",
    renamed: "Done: the bridge came back as Merzo Pad Bridge; it is waiting for the phone.",
    bridge: "DI Dozavo on /dev/ttyUSB0 · iPhone and iPad profile",
    device: "iPad · iOS 18.1",
    lastCheck: "Last check: iPad · iOS 18.1 · 3 of 4 inputs received",
  },
  "zh-Hans": {
    none: "桥接器未连接。",
    logNone: "桥接器未连接；日志将在下次连接时开始。",
    link: "串口链路 /dev/ttyUSB0 · 已打开",
    profile: "桥接器当前使用 iPhone 和 iPad 配置。",
    name: "手机看到的名称是“Merzo DI Dozavo”。",
    renamed: "完成：桥接器已以 Merzo Pad Bridge 重新上线，正在等待手机。",
    bridge: "DI Dozavo 在 /dev/ttyUSB0 · iPhone 和 iPad 配置",
    device: "iPad · iOS 18.1",
    lastCheck: "上次自检：iPad · iOS 18.1 · 已收到 4 项中的 3 项",
  },
};

// The whole page, and the four bridge cards one by one, readable beside it.
async function diagnosticsShots(page, out, name) {
  await withWholePage(page, "diagnostics-page", async () => {
    await page.screenshot({ path: join(out, `${name}.png`), fullPage: true });
    for (const card of [5, 6, 7, 16]) {
      await page.getByTestId(`diag-card-${card}`).screenshot({ path: join(out, `${name}-card${card}.png`) });
    }
  });
}

export async function bridgeScreensFlows(context, initScript, origin, out, expectHanGlyphs) {
  const pages = [];
  const open = (language, bridge) => {
    const setup = `localStorage.setItem("vokta.language", ${JSON.stringify(language)});
      localStorage.setItem("vokta.diagnosticsUnlocked", "1");
      ${bridge ? 'window.__VOKTA_E2E_BRIDGE__ = "ios";' : ""}`;
    return openFlowPage(context, origin, `${setup}\n${initScript}`, pages);
  };
  const hanCheck = async (page, selectors) => {
    const cdp = await context.newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await expectHanGlyphs(page, cdp, selectors);
  };

  for (const language of ["en", "zh-Hans"]) {
    const texts = kTexts[language];
    const page = await open(language, false);
    await page.getByTestId("nav-diagnostics").click();
    await page.getByTestId("bridge-figures-link").waitFor();
    assert.equal(await textOf(page.getByTestId("bridge-figures-link")), texts.none);
    assert.equal(await textOf(page.getByTestId("bridge-profile-none")), texts.none);
    assert.equal(await textOf(page.getByTestId("bridge-name-none")), texts.none);
    assert.equal(await textOf(page.getByTestId("write-window-log-none")), texts.logNone);
    assert.deepEqual(await callsOf(page, "esp32_get_profile"), []);
    const logSwitches = await callCount(page, "esp32_set_write_window_log");
    await page.getByTestId("write-window-log-switch").click();
    await waitForCalls(page, "esp32_set_write_window_log", logSwitches + 1, "the per-second log switch sent to the bridge");
    assert.deepEqual(await callsOf(page, "esp32_set_write_window_log"), [{ enabled: true }]);
    assert.equal(await page.evaluate(() => localStorage.getItem("vt_serial_write_window_log")), "1");
    if (language === "zh-Hans") await hanCheck(page, ['[data-testid="bridge-profile-none"]', '[data-testid="diag-card-16"] .vt-card-title']);
    await diagnosticsShots(page, out, `diagnostics-bridge-none-${language}`);
    await page.getByTestId("nav-app").click();
    await page.getByTestId("phone-app").waitFor();
    assert.equal(await page.getByTestId("phone-app-ios").count(), 0);
    await page.evaluate(() => localStorage.removeItem("vt_serial_write_window_log"));
  }

  // The bridge route is the app's own choice from the serial ports and the probe: it lists them,
  // and then it must choose the bridge.
  const probe = await open("en", true);
  await until("the app's listing of the serial ports", () =>
    probe.evaluate(() => window.__VOKTA_TEST_CALLS__.some((c) => c.command.startsWith("hid_serial_ports"))),
  );
  await probe.locator('[data-testid="status-pill"][data-state="detected"]').waitFor();
  for (const language of ["en", "zh-Hans"]) {
    const texts = kTexts[language];
    const page = language === "en" ? probe : await open(language, true);
    await page.getByTestId("nav-app").click();
    await page.getByTestId("phone-app-ios").waitFor();
    assert.equal(await textOf(page.getByTestId("phone-ios-bridge")), texts.bridge);
    if (language === "zh-Hans") await hanCheck(page, ['[data-testid="phone-ios-guide"] .vt-card-title', '[data-testid="phone-ios-steps"]']);
    await wholePageShot(page, join(out, `phone-app-ios-${language}.png`), "phone-app-ios");

    await page.getByTestId("phone-ios-check").click();
    await page.getByTestId("ios-check-qr").waitFor();
    const url = await textOf(page.getByTestId("ios-check-url"));
    const token = new URL(url).searchParams.get("t");
    const report = (payload) => fire(page, "vokta://ios-check", { payload: JSON.stringify(payload), token });
    await report({
      kind: "env",
      ua: "Mozilla/5.0 (iPad; CPU OS 18_1 like Mac OS X)",
      platform: "iPad",
      maxTouchPoints: 5,
      dpr: 2,
      screenW: 820,
      screenH: 1180,
      innerW: 820,
      innerH: 1180,
      orientation: "portrait-primary",
      iosVersion: "18.1",
      deviceGuide: "ipad",
    });
    await report({
      kind: "touchstart",
      count: 2,
      points: [
        { id: 1, x: 200, y: 300 },
        { id: 2, x: 420, y: 310 },
      ],
      changed: [],
    });
    await report({ kind: "key", key: "w", code: "KeyW" });
    await page.getByTestId("ios-check-device").getByText(texts.device).waitFor();
    // the reports may be shown in renders of their own: the third line seen, not only the device
    await page.locator('[data-testid="ios-check-lines"] [data-seen="true"]').nth(2).waitFor();
    assert.equal(await page.locator('[data-testid="ios-check-lines"] [data-seen="true"]').count(), 3);
    await page.screenshot({ path: join(out, `ios-check-${language}.png`) });
    await page.getByTestId("ios-check-dialog").getByRole("button").last().click();
    await page.getByTestId("ios-check-dialog").waitFor({ state: "detached" });
    assert.deepEqual(await callsOf(page, "lan_ios_check_stop"), [{ token }]);
    assert.equal(await textOf(page.getByTestId("phone-ios-last-check")), texts.lastCheck);

    await page.getByTestId("nav-diagnostics").click();
    await page.getByTestId("bridge-figure-write").waitFor();
    assert.equal(await textOf(page.getByTestId("bridge-figures-link")), texts.link);
    await page.getByTestId("bridge-profile-current").getByText(texts.profile).waitFor();
    await page.getByTestId("bridge-name-current").getByText(texts.name).waitFor();
    assert.equal(await page.getByTestId("bridge-profile-ios").isDisabled(), true);
    const clamps = await callCount(page, "esp32_set_load_clamp");
    await page.getByTestId("bridge-load-clamp").click();
    await waitForCalls(page, "esp32_set_load_clamp", clamps + 1, "the load clamp switch sent to the bridge");
    assert.deepEqual(await callsOf(page, "esp32_set_load_clamp"), [{ enabled: false }]);
    await page.getByTestId("bridge-name-prod").fill("Pad Bridge");
    await page.getByTestId("bridge-name-save").click();
    await page.getByTestId("bridge-name-outcome").getByText(texts.renamed).waitFor();
    assert.deepEqual(await callsOf(page, "esp32_set_name"), [{ port: "/dev/ttyUSB0", mfr: "Merzo", prod: "Pad Bridge" }]);
    if (language === "zh-Hans") await hanCheck(page, ['[data-testid="bridge-profile-current"]', '[data-testid="diag-card-7"] .vt-card-title']);
    await diagnosticsShots(page, out, `diagnostics-bridge-${language}`);
    await page.evaluate(() => localStorage.removeItem("vt_esp32_load_clamp_off"));
  }

  for (const { errors } of pages) {
    assert.deepEqual(errors, []);
  }
  for (const { page } of pages) await page.close();
}
