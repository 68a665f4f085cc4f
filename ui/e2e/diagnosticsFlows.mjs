// The Diagnostics page of the end-to-end run, over the bridge double with its commands: the
// trace flag sent at window start and again when the page is shown, the USB diagnosis and its
// upload, the log upload with a failure first, the data folder, the temporary-log card, the
// latest serial-link run, the right-click menu and raw-input switches, and hiding the page;
// screenshots of the whole page and of the rows from the right-click menu card to the capture
// overlay card in English and Simplified Chinese.
import assert from "node:assert/strict";
import { join } from "node:path";
import { openFlowPage, wholePageShot } from "./flowPage.mjs";
import { callCount, waitForCalls } from "./waits.mjs";

const kDataFolder = "/home/vokta/.config/com.merzo.vokta";

const callsOf = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);
const textOf = async (locator) => (await locator.textContent())?.trim();

const kOptionCards = ["toggle-contextMenu", "toggle-rawInputCoalesce", "toggle-rawInputOverlay"];
const switchStates = (page) => Promise.all(kOptionCards.map((id) => page.getByTestId(`${id}-switch`).getAttribute("aria-checked")));

// The rows from the right-click menu card down to the capture overlay card, in one picture.
async function optionRowsShot(page, path) {
  const first = page.getByTestId(kOptionCards[0]);
  const last = page.getByTestId(kOptionCards[2]);
  await first.scrollIntoViewIfNeeded();
  const viewport = page.viewportSize();
  const top = await first.boundingBox();
  const span = (await last.boundingBox()).y + (await last.boundingBox()).height - top.y;
  await page.setViewportSize({ width: viewport.width, height: Math.max(viewport.height, Math.ceil(span + top.y + 40)) });
  await first.scrollIntoViewIfNeeded();
  const a = await first.boundingBox();
  const b = await last.boundingBox();
  await page.screenshot({ path, clip: { x: a.x - 8, y: a.y - 8, width: a.width + 16, height: b.y + b.height - a.y + 16 } });
  await page.setViewportSize(viewport);
}

export async function diagnosticsFlows(context, initScript, origin, out, expectHanGlyphs) {
  const pages = [];
  const open = (language) => {
    const setup = `localStorage.setItem("vokta.language", ${JSON.stringify(language)});
      localStorage.setItem("vokta.diagnosticsUnlocked", "1");
      localStorage.setItem("vt_io_trace_log", "1");
      localStorage.removeItem("vt_runtime_perf_log");
      localStorage.removeItem("vt_block_context_menu_off");
      localStorage.removeItem("vt_raw_input_accept_coalesce");
      localStorage.removeItem("vt_raw_input_capture_overlay_off");`;
    return openFlowPage(context, origin, `${setup}\n${initScript}`, pages);
  };
  const showPage = async (page) => {
    await page.getByTestId("nav-diagnostics").click();
    await page.getByTestId("serial-run").waitFor();
    await page.getByTestId("temp-log-bar").waitFor();
    await page.getByTestId("journal-row").nth(2).waitFor();
  };

  {
    const page = await open("en");
    assert.deepEqual(await callsOf(page, "runtime_engine_set_io_log"), [{ enabled: true }]);
    await showPage(page);
    await waitForCalls(page, "runtime_engine_set_io_log", 2, "the trace flag sent again as the page is shown");
    assert.deepEqual(await callsOf(page, "runtime_engine_set_io_log"), [{ enabled: true }, { enabled: true }]);
    assert.equal(await textOf(page.getByTestId("diagnostics-header").locator("h1")), "Diagnostics");

    await page.getByTestId("usb-diagnose-run").click();
    await page.getByTestId("usb-diagnose-result").waitFor();
    assert.equal(
      await page.getByTestId("usb-diagnose-result").textContent(),
      "18d1:2d01 Pixel 7 [AoaAccessory, AOA]\n1a86:55d4 USB Single Serial [Esp32Bridge]\n046d:c52b USB Receiver [Other]",
    );
    await page.getByTestId("usb-diagnose-upload").click();
    await page.getByTestId("usb-diagnose-status").getByText("USB diagnose uploaded. Thank you.").waitFor();
    assert.deepEqual(await callsOf(page, "feedback_upload_usb_diagnose"), [{ args: { language: "en-US" } }]);

    await page.getByTestId("upload-logs-open").click();
    await page.getByTestId("upload-logs-text").fill("   ");
    await page.getByTestId("upload-logs-submit").click();
    await page.getByTestId("upload-logs-dialog-status").getByText("Network error. Please check your connection and try again.").waitFor();
    await page.getByTestId("upload-logs-text").fill("  Taps land 20 px too low after rotating  ");
    await page.getByTestId("upload-logs-submit").click();
    await page.getByTestId("upload-logs-dialog").waitFor({ state: "detached" });
    assert.equal(await textOf(page.getByTestId("upload-logs-status")), "Logs uploaded. Thank you.");
    assert.deepEqual(
      (await callsOf(page, "feedback_upload_logs")).map((a) => a.args.description),
      [null, "Taps land 20 px too low after rotating"],
    );

    const opened = await callCount(page, "plugin:opener|open_path");
    await page.getByTestId("diagnostics-open-folder").click();
    await waitForCalls(page, "plugin:opener|open_path", opened + 1, "the data folder opened");
    assert.deepEqual(await callsOf(page, "plugin:opener|open_path"), [{ path: kDataFolder }]);
    assert.equal(await page.getByTestId("diagnostics-folder-failed").count(), 0);

    assert.equal(await textOf(page.getByTestId("temp-log-total")), "1.5 KB");
    assert.equal(await textOf(page.getByTestId("temp-log-files")), "5 log files");
    assert.equal(await page.getByTestId("temp-log-bar-part").count(), 3);

    const boxes = page.getByTestId("serial-run-box");
    assert.equal(await boxes.count(), 11);
    assert.equal(await textOf(boxes.nth(10)), "<b>冷口首写超过 5 ms</b>；请检查 CH340 选择性挂起设置（见 §B5）");
    assert.equal(await page.getByTestId("serial-run-reader").count(), 2);

    await page.getByTestId("toggle-runtimeDebug-switch").click();
    assert.equal(await page.evaluate(() => localStorage.getItem("vt_runtime_perf_log")), "1");

    // The right-click menu is blocked until its switch goes off, then shows without a restart; the
    // raw-input switches store their flags and tell the capture at once.
    const rightClickShows = () => page.evaluate(() => window.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));
    assert.deepEqual(await switchStates(page), ["true", "false", "true"]);
    assert.equal(await rightClickShows(), false);
    await page.getByTestId("toggle-contextMenu-switch").click();
    assert.equal(await rightClickShows(), true);
    await page.getByTestId("toggle-contextMenu-switch").click();
    assert.equal(await rightClickShows(), false);
    await page.getByTestId("toggle-rawInputCoalesce-switch").click();
    await page.getByTestId("toggle-rawInputOverlay-switch").click();
    assert.deepEqual(await switchStates(page), ["true", "true", "false"]);
    assert.deepEqual(
      await page.evaluate(() =>
        ["vt_block_context_menu_off", "vt_raw_input_accept_coalesce", "vt_raw_input_capture_overlay_off"].map((k) => localStorage.getItem(k)),
      ),
      [null, "1", "1"],
    );
    // the first of each was sent at the window's start
    assert.deepEqual(await callsOf(page, "runtime_set_raw_input_coalesce"), [{ accept: false }, { accept: true }]);
    assert.deepEqual(await callsOf(page, "runtime_set_raw_input_overlay"), [{ enabled: true }, { enabled: false }]);
    assert.equal(await textOf(page.getByTestId("toggle-rawInputOverlay-note")), "Off. No overlay covers the confined area during a capture.");
    await optionRowsShot(page, join(out, "diagnostics-options-en.png"));
    await wholePageShot(page, join(out, "diagnostics-en.png"));

    await page.getByTestId("temp-log-clear").click();
    await page.getByTestId("temp-log-status").getByText("Reclaimed 1.3 KB from 5 files. A fresh log session is ready.").waitFor();

    // while live the run is asked again every second
    const asked = await callCount(page, "diag_session_replay");
    await waitForCalls(page, "diag_session_replay", asked + 1, "the latest serial-link run asked again");

    await page.getByTestId("diagnostics-hide").click();
    await page.getByTestId("view-home").waitFor();
    assert.equal(await page.getByTestId("nav-diagnostics").count(), 0);
    assert.deepEqual(await page.evaluate(() => ["vokta.diagnosticsUnlocked", "vt_runtime_perf_log", "vt_io_trace_log"].map((k) => localStorage.getItem(k))), [
      null,
      "1",
      "1",
    ]);
  }

  {
    const page = await open("zh-Hans");
    const cdp = await context.newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await showPage(page);
    await page.getByTestId("usb-diagnose-run").click();
    await page.getByTestId("usb-diagnose-result").waitFor();
    await page.getByTestId("usb-diagnose-upload").click();
    await page.getByTestId("usb-diagnose-status").getByText("USB 诊断已上传，谢谢。").waitFor();
    assert.deepEqual(await callsOf(page, "feedback_upload_usb_diagnose"), [{ args: { language: "zh-CN" } }]);
    await expectHanGlyphs(page, cdp, [
      '[data-testid="diagnostics-header"] h1',
      '[data-testid="serial-run-scope"]',
      ...kOptionCards.map((id) => `[data-testid="${id}"] .vt-card-title`),
    ]);
    assert.deepEqual(await switchStates(page), ["true", "false", "true"]);
    await page.getByTestId("toggle-rawInputCoalesce-switch").click();
    await page.getByTestId("toggle-rawInputOverlay-switch").click();
    assert.deepEqual(await switchStates(page), ["true", "true", "false"]);
    assert.equal(await textOf(page.getByTestId("toggle-rawInputCoalesce-note")), "已开启。捕获期间输入不挂接到映射窗口，也不显示捕获遮罩。");
    await optionRowsShot(page, join(out, "diagnostics-options-zh-Hans.png"));
    await wholePageShot(page, join(out, "diagnostics-zh-Hans.png"));
  }

  for (const { errors } of pages) {
    assert.deepEqual(errors, []);
  }
  // the pages share the context's storage with the flows that follow
  await pages[0].page.evaluate(() =>
    ["vt_io_trace_log", "vt_runtime_perf_log", "vt_raw_input_accept_coalesce", "vt_raw_input_capture_overlay_off"].forEach((k) => localStorage.removeItem(k)),
  );
  for (const { page } of pages) await page.close();
}
