// The Diagnostics page of the end-to-end run, over the bridge double with its commands: the
// trace flag sent at window start and again when the page is shown, the USB diagnosis and its
// upload, the log upload with a failure first, the data folder, the temporary-log card, the
// latest serial-link run, and hiding the page; screenshots of the whole page in English and
// Simplified Chinese.
import assert from "node:assert/strict";
import { join } from "node:path";
import { openFlowPage, wholePageShot } from "./flowPage.mjs";

const kDataFolder = "/home/vokta/.config/com.merzo.vokta";

const callsOf = (page, command) =>
  page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);
const textOf = async (locator) => (await locator.textContent())?.trim();

export async function diagnosticsFlows(context, initScript, origin, out, expectHanGlyphs) {
  const pages = [];
  const open = (language) => {
    const setup = `localStorage.setItem("vokta.language", ${JSON.stringify(language)});
      localStorage.setItem("vokta.diagnosticsUnlocked", "1");
      localStorage.setItem("vt_io_trace_log", "1");
      localStorage.removeItem("vt_runtime_perf_log");`;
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

    await page.getByTestId("diagnostics-open-folder").click();
    await page.waitForFunction(() => window.__VOKTA_TEST_CALLS__.some((c) => c.command === "plugin:opener|open_path"));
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
    await wholePageShot(page, join(out, "diagnostics-en.png"));

    await page.getByTestId("temp-log-clear").click();
    await page.getByTestId("temp-log-status").getByText("Reclaimed 1.3 KB from 5 files. A fresh log session is ready.").waitFor();

    // while live the run is asked again every second
    await page.waitForFunction(() => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === "diag_session_replay").length >= 2);

    await page.getByTestId("diagnostics-hide").click();
    await page.getByTestId("view-home").waitFor();
    assert.equal(await page.getByTestId("nav-diagnostics").count(), 0);
    assert.deepEqual(
      await page.evaluate(() => ["vokta.diagnosticsUnlocked", "vt_runtime_perf_log", "vt_io_trace_log"].map((k) => localStorage.getItem(k))),
      [null, "1", "1"],
    );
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
    await expectHanGlyphs(page, cdp, ['[data-testid="diagnostics-header"] h1', '[data-testid="serial-run-scope"]']);
    await wholePageShot(page, join(out, "diagnostics-zh-Hans.png"));
  }

  for (const { page, errors } of pages) {
    assert.deepEqual(errors, []);
  }
  // the pages share the context's storage with the flows that follow
  await pages[0].page.evaluate(() => ["vt_io_trace_log", "vt_runtime_perf_log"].forEach((k) => localStorage.removeItem(k)));
  for (const { page } of pages) await page.close();
}
