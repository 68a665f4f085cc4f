// The bridge section of the USB devices page in the end-to-end run: the app chooses the bridge
// by itself and probes it to "ready", shows the board's name and profile, switches the profile,
// flashes the firmware through each phase to "done" and probes again; an installation without
// the firmware bundle says what is missing. Screenshots in English and Simplified Chinese.
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { scenarioPages } from "./scenarioPages.mjs";
import { waitForCalls } from "./waits.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const kPort = "/dev/ttyUSB0";

const callsOf = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);
const textOf = async (locator) => (await locator.textContent())?.trim();

const kTexts = {
  en: {
    ready: "The bridge answered and is ready.",
    profile: "Android",
    ios: "iPhone and iPad",
    inUse: "In use: the DI Dozavo bridge",
    pill: "BRIDGE READY",
    done: "Done: the firmware was written and the bridge restarted.",
  },
  "zh-Hans": {
    ready: "桥接器已应答，可以使用。",
    profile: "Android",
    ios: "iPhone 和 iPad",
    inUse: "当前使用：VT 桥接器",
    pill: "桥接器就绪",
    done: "完成：固件已写入，桥接器已重启。",
  },
};

export async function bridgeFlows(context, origin, out, expectHanGlyphs) {
  const { open, close } = await scenarioPages(context, origin, join(here, "bridgeFlowsInit.ts"), "__VOKTA_BRIDGE_SCENARIO__");
  const toBridge = async (page) => {
    await page.getByTestId("nav-usb").click();
    await page.getByTestId("bridge-section").waitFor();
    await page.locator('[data-testid="bridge-probe-status"][data-status="ready"]').waitFor();
  };

  for (const language of ["en", "zh-Hans"]) {
    const texts = kTexts[language];
    const page = await open({}, language);
    await toBridge(page);
    const byId = (id) => page.getByTestId(id);
    // chosen by itself: the CH340's port, not the machine's UART, and the native side told
    assert.deepEqual(await callsOf(page, "esp32_probe"), [{ port: kPort }]);
    assert.deepEqual((await callsOf(page, "connection_intent_set")).at(-1), { args: { effectiveMethod: "esp32" } });
    assert.equal(await byId("status-pill").getAttribute("data-state"), "detected");
    assert.equal(await textOf(byId("status-pill").locator(".vt-pill-status")), texts.pill);
    assert.equal(await byId("bridge-port").inputValue(), "");
    assert.equal(await textOf(byId("bridge-method-in-use")), texts.inUse);
    const status = await textOf(byId("bridge-probe-status"));
    assert.ok(status.includes("ready") && status.includes(texts.ready), status);
    await page.locator('[data-testid="bridge-name"]', { hasText: "Vokta DI Dozavo" }).waitFor();
    assert.equal(await textOf(byId("bridge-profile")), texts.profile);
    if (language === "zh-Hans") {
      const cdp = await context.newCDPSession(page);
      await cdp.send("DOM.enable");
      await cdp.send("CSS.enable");
      await expectHanGlyphs(page, cdp, ['[data-testid="bridge-section"] .vt-section-title', '[data-testid="bridge-method-in-use"]']);
    }
    await byId("bridge-section").screenshot({ path: join(out, `bridge-usb-${language}.png`) });

    // the profile: the board changes, comes back and is probed again
    const probes = (await callsOf(page, "esp32_probe")).length;
    await byId("bridge-profile-ios").click();
    await page.locator('[data-testid="bridge-profile"][data-profile="ios"]').waitFor();
    assert.equal(await textOf(byId("bridge-profile")), texts.ios);
    assert.deepEqual(await callsOf(page, "esp32_set_profile"), [{ port: kPort, profile: "ios" }]);
    await waitForCalls(page, "esp32_probe", probes + 1, "the probe of the board back with its new profile");

    // the flash, one event at a time: each phase is shown before the next arrives
    await byId("bridge-flash").click();
    await page.locator('[data-testid="bridge-flash-progress"][data-state="starting"], [data-testid="bridge-flash-progress"][data-state="running"]').waitFor();
    assert.deepEqual((await callsOf(page, "firmware_flash")).at(-1), { port: kPort, baud: null });
    const seen = [];
    const before = (await callsOf(page, "esp32_probe")).length;
    for (;;) {
      const step = await page.evaluate(() => window.__VOKTA_FLASH_NEXT__());
      if (step === null) break;
      seen.push(step);
      if (step === "writing" || step === "rebooting") {
        await page.locator(`[data-testid="bridge-flash-progress"][data-phase="${step}"]`).waitFor();
        if (step === "rebooting") await byId("bridge-section").screenshot({ path: join(out, `bridge-flashing-${language}.png`) });
      }
    }
    assert.deepEqual(seen, ["writing", "log", "writing", "log", "rebooting", "done"]);
    await page.locator('[data-testid="bridge-flash-progress"][data-state="done"]').waitFor();
    assert.equal(await textOf(byId("bridge-flash-progress").locator("p")), texts.done);
    assert.equal(await byId("bridge-flash-log").textContent(), "Chip type:         esp32s3 (revision v0.2)\nFlashing has completed!");
    // probed again once the flash was done: the board now reports the new firmware
    await waitForCalls(page, "esp32_probe", before + 1, "the probe after the flash was done");
    await page.locator('[data-testid="bridge-firmware-board"]', { hasText: "1.5.0" }).waitFor();
    await byId("bridge-section").screenshot({ path: join(out, `bridge-flashed-${language}.png`) });
  }

  // no bundle: a clear state beside a button that cannot be pressed
  {
    const page = await open({ bundle: "incomplete" }, "zh-Hans");
    await toBridge(page);
    const missing = page.getByTestId("bridge-firmware-missing");
    await missing.waitFor();
    assert.deepEqual(await missing.locator("li").allTextContents(), ["缺少引导程序镜像", "缺少应用程序镜像", "刷写工具 espflash 未随程序安装"]);
    assert.equal(await page.getByTestId("bridge-flash").isDisabled(), true);
    await page.getByTestId("bridge-section").screenshot({ path: join(out, "bridge-no-bundle-zh-Hans.png") });
  }
  await close();
}
