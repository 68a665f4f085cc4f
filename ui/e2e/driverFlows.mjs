// The driver screens of the end-to-end run: each flow opens a page of its own over the bridge
// double with the driver helper's recorded answers for one scenario, and checks what the screens
// send and show; screenshots in English and Simplified Chinese.
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { scenarioPages } from "./scenarioPages.mjs";
import { createRequire } from "node:module";
import { kDeadlineMs, waitForCalls } from "./waits.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const answers = createRequire(import.meta.url)("./fixtures/driver-answers.json");
const kMtp = answers.inspect.data.interfaces[1];
const kAdb = answers.inspect.data.interfaces[2];

const callsOf = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);
const countOf = async (page, command) => (await callsOf(page, command)).length;
// A value inside a double-quoted attribute selector.
const quoted = (value) => value.replace(/["\\]/g, "\\$&");
const textOf = async (locator) => (await locator.textContent())?.trim();

export async function driverFlows(context, origin, out, expectHanGlyphs) {
  const { open, close } = await scenarioPages(context, origin, join(here, "driverDoubleInit.ts"), "__VOKTA_DRIVER_SCENARIO__");
  const usb = async (page) => {
    await page.getByTestId("nav-usb").click();
    await page.getByTestId("driver-panel").waitFor();
  };
  const row = (page, iface) => page.locator(`[data-testid="iface-row"][data-instance-id="${quoted(iface.instance_id)}"]`);
  const waitStep = (page, name) => page.locator(`[data-testid="wizard-step"][data-step="${name}"]`).waitFor();
  const toPlan = async (page) => {
    await page.getByTestId("panel-install").click();
    await waitStep(page, "review");
    await page.getByTestId("wizard-continue").click();
  };

  // Activation of a phone that is not ready: inspect, MTP selected, ADB under Advanced, the
  // cloud plan, the bind with its recovery metadata, success after the delay, then refresh.
  {
    const page = await open({ points: "none", hold: ["driver_helper_bind"] });
    await usb(page);
    await row(page, kMtp).waitFor();
    // the readiness follows the accessory check's answer, not the inspection's
    await page.locator('[data-testid="usb-readiness"][data-readiness="needsDriver"]').waitFor();
    assert.deepEqual(await callsOf(page, "driver_helper_inspect"), [{ args: { vid: ["18d1"], pid: ["4ee7"] } }]);
    assert.deepEqual(await callsOf(page, "check_aoa_support"), [{ args: { platformId: "usb:1-4" } }]);
    assert.equal(await page.getByTestId("panel-primary").getByTestId("iface-row").count(), 1);
    assert.equal(await row(page, kMtp).getAttribute("data-selected"), "true");
    assert.equal(await textOf(page.getByTestId("panel-advanced-toggle")), "▸ Advanced · other USB functions (1)");
    await page.getByTestId("panel-advanced-toggle").click();
    await page
      .getByTestId("panel-advanced")
      .locator(`[data-instance-id="${quoted(kAdb.instance_id)}"]`)
      .waitFor();
    await page.screenshot({ path: join(out, "driver-panel-en.png"), fullPage: true });

    await toPlan(page);
    await waitStep(page, "plan");
    assert.deepEqual(await callsOf(page, "driver_resolve_install_plan"), [
      { args: { dossier: kMtp.dossier, instanceId: kMtp.instance_id, currentInf: "wpdmtp.inf", language: "en-US" } },
    ]);
    assert.equal(await textOf(page.getByTestId("plan-source")), "CLOUD");
    assert.equal(await textOf(page.getByTestId("plan-ready")), "READY");
    assert.equal(await page.getByTestId("plan-checks").locator("li").count(), 5);
    assert.equal(await textOf(page.getByTestId("plan-check-authenticode")), "– Authenticode · Verified at install");
    await page.screenshot({ path: join(out, "driver-plan-en.png") });

    const before = {};
    for (const command of ["device_snapshot", "driver_helper_inspect", "check_aoa_support"]) before[command] = await countOf(page, command);
    await page.getByTestId("wizard-install").click();
    await waitStep(page, "installing");
    assert.equal(await page.getByTestId("wizard-working").isDisabled(), true);
    // From the bind's answer to the success step: never less than the wizard's delay.
    const waited = await page.evaluate(
      (deadline) =>
        new Promise((resolve, reject) => {
          const started = performance.now();
          const late = setTimeout(() => {
            observer.disconnect();
            reject(new Error(`timed out after ${deadline / 1000} s waiting for the success step after the bind's answer`));
          }, deadline);
          const observer = new MutationObserver(() => {
            if (document.querySelector('[data-testid="wizard-step"]')?.getAttribute("data-step") === "success") {
              observer.disconnect();
              clearTimeout(late);
              resolve(performance.now() - started);
            }
          });
          observer.observe(document.body, { subtree: true, attributes: true, childList: true });
          window.__VOKTA_RELEASE__("driver_helper_bind");
        }),
      kDeadlineMs,
    );
    assert.ok(waited >= 800, `success came ${waited} ms after the bind`);
    const plan = answers.plan;
    assert.deepEqual(await callsOf(page, "driver_helper_bind"), [
      {
        args: {
          instanceId: kMtp.instance_id,
          elevated: true,
          packageZipPath: plan.packageZipPath,
          packageSha256: plan.verification.observedPackageSha256,
          recoveryMetadata: {
            deviceName: "Pixel 7",
            packageSource: "cloud",
            packageKey: plan.packageKey,
            packageZipPath: plan.packageZipPath,
            signatureStatus: "valid",
            targetHardwareId: "USB\\VID_18D1&PID_4EE7&MI_00",
            selectedInterface: {
              instanceId: kMtp.instance_id,
              hardwareId: "USB\\VID_18D1&PID_4EE7&MI_00",
              functionLabel: "MTP / PTP",
              currentService: "WUDFWpdMtp",
              currentInf: "wpdmtp.inf",
            },
            manifestHashes: {
              infSha256: plan.verification.observedInfSha256,
              catSha256: plan.verification.observedCatSha256,
              packageSha256: plan.verification.observedPackageSha256,
            },
          },
        },
      },
    ]);
    assert.equal(await textOf(page.getByTestId("wizard-state-file")), answers.bind.data.state_file);
    for (const command of Object.keys(before)) await waitForCalls(page, command, before[command] + 1);
    await page.getByTestId("wizard-done").click();
    await page.getByTestId("activation-wizard").waitFor({ state: "detached" });
  }

  // A ready phone is not inspected; without driver activation only the permission text shows;
  // a capability call that fails counts as needing activation.
  {
    const page = await open({ phoneState: "ready", points: "none" });
    await usb(page);
    await page.getByTestId("panel-ready-no-install").waitFor();
    await waitForCalls(page, "driver_list_recovery_points", 1);
    assert.equal(await countOf(page, "driver_helper_inspect"), 0);
    assert.equal(await countOf(page, "check_aoa_support"), 0);
    assert.equal(await page.getByTestId("usb-readiness").getAttribute("data-readiness"), "ready");
  }
  {
    const page = await open({ capabilities: "linux" });
    await usb(page);
    await page.getByTestId("panel-permission").waitFor();
    await waitForCalls(page, "check_aoa_support", 1);
    assert.equal(await countOf(page, "driver_helper_inspect"), 0);
    assert.equal(await countOf(page, "driver_list_recovery_points"), 0);
    assert.equal(await page.getByTestId("driver-maintenance").count(), 0);
  }
  {
    const page = await open({ capabilities: "reject", points: "none" });
    await usb(page);
    await row(page, kMtp).waitFor();
    await page.getByTestId("driver-maintenance").waitFor();
  }

  // The pending package: an address first, then the session's mark; an already available
  // package leaves no mark.
  {
    const page = await open({ plan: "pending", points: "none" });
    await usb(page);
    await toPlan(page);
    await page.getByTestId("pending-form").waitFor();
    const notify = page.getByTestId("pending-notify");
    assert.equal(await notify.isDisabled(), true);
    await page.getByTestId("pending-email").fill("player@example");
    assert.equal(await notify.isDisabled(), true);
    await page.getByTestId("pending-email").fill("player@example.com");
    assert.equal(await notify.isDisabled(), false);
    await notify.click();
    await page.getByTestId("pending-subscribed").waitFor();
    assert.deepEqual(await callsOf(page, "driver_subscribe_notification"), [
      { args: { packageKey: answers.plan.packageKey, requestId: "req_5f2c9a", email: "player@example.com", language: "en", deviceLabel: "Pixel 7" } },
    ]);
    assert.equal(await page.evaluate((key) => sessionStorage.getItem(`driver-sub:${key}`), answers.plan.packageKey), "1");
    await page.getByTestId("pending-later").click();
    await page.getByTestId("activation-wizard").waitFor({ state: "detached" });
    await toPlan(page);
    await page.getByTestId("pending-subscribed").waitFor();
    assert.equal(await page.getByTestId("pending-notify").count(), 0);
  }
  {
    const page = await open({ plan: "pending", points: "none", subscribe: "already_available" });
    await usb(page);
    await toPlan(page);
    await page.getByTestId("pending-email").fill("player@example.com");
    await page.getByTestId("pending-notify").click();
    assert.equal(await textOf(page.getByTestId("pending-available")), "The driver is now available! Close this panel and click Activate to install it.");
    assert.equal(await page.evaluate((key) => sessionStorage.getItem(`driver-sub:${key}`), answers.plan.packageKey), null);
  }

  // A failed bind: its text, the partial-change warning, the restore of its state file, and the
  // log upload; a blocked plan and an unstaged one.
  {
    const page = await open({ bind: "pnputil_failed", points: "none" });
    await usb(page);
    await toPlan(page);
    await waitStep(page, "plan");
    await page.getByTestId("wizard-install").click();
    await waitStep(page, "error");
    assert.equal(
      await textOf(page.getByTestId("wizard-error")),
      "Windows rejected the driver installation. The recovery point has been saved if any change began.",
    );
    await page.getByTestId("wizard-partial").waitFor();
    await page.screenshot({ path: join(out, "driver-error-en.png") });
    await page.getByTestId("wizard-upload").click();
    assert.equal(await textOf(page.getByTestId("wizard-upload-done")), "Logs uploaded");
    assert.equal(await page.getByTestId("wizard-upload-offer").count(), 0);
    const statePath = answers.pnputil_failed.error.details.state_path;
    assert.deepEqual(await callsOf(page, "feedback_upload_logs"), [
      {
        args: {
          language: "en-US",
          description: [
            "Driver activation error",
            "code=pnputil_failed",
            "phase=install",
            "phone=Pixel 7",
            `instanceId=${kMtp.instance_id}`,
            "hardwareId=USB\\VID_18D1&PID_4EE7&MI_00",
            `packageKey=${answers.plan.packageKey}`,
            "packageSource=cloud",
            `recoverStateFile=${statePath}`,
          ].join("\n"),
          title: "driver_activation_pnputil_failed",
          tag: "DriverActivationError",
          priority: [],
        },
      },
    ]);
    await page.getByTestId("wizard-restore").click();
    await waitStep(page, "restored");
    assert.deepEqual(await callsOf(page, "driver_helper_restore"), [{ args: { stateFile: statePath, elevated: true } }]);
  }
  {
    const page = await open({ plan: "blocked", points: "none" });
    await usb(page);
    await toPlan(page);
    await waitStep(page, "plan");
    assert.equal(await textOf(page.getByTestId("plan-ready")), "BLOCKED");
    assert.equal(await page.getByTestId("wizard-install").isDisabled(), true);
    assert.equal(await textOf(page.getByTestId("plan-failure")), "The package's INF does not name this phone's hardware ID.");
  }
  {
    const page = await open({ plan: "unstaged", points: "none" });
    await usb(page);
    await toPlan(page);
    await waitStep(page, "plan");
    await page.getByTestId("wizard-install").click();
    await waitStep(page, "error");
    assert.equal(await page.getByTestId("wizard-error").getAttribute("data-code"), "driver_package_not_staged");
    assert.equal(await countOf(page, "driver_helper_bind"), 0);
  }

  // The recovery banner for this phone's changed point; a failed listing shows none.
  {
    const page = await open({});
    await usb(page);
    await page.getByTestId("recovery-banner").waitFor();
    const inspected = await countOf(page, "driver_helper_inspect");
    await page.getByTestId("recovery-restore").click();
    assert.equal(await textOf(page.getByTestId("recovery-restored")), "Original driver restored.");
    assert.deepEqual(await callsOf(page, "driver_helper_restore"), [
      { args: { stateFile: answers.recovery_points.data.points[0].state_file, elevated: true } },
    ]);
    await waitForCalls(page, "driver_helper_inspect", inspected + 1);
    assert.equal(await page.getByTestId("recovery-banner").count(), 0);
  }
  {
    const page = await open({ points: "fail" });
    await usb(page);
    await row(page, kMtp).waitFor();
    await waitForCalls(page, "driver_list_recovery_points", 1);
    assert.equal(await page.getByTestId("recovery-banner").count(), 0);
  }

  // Maintenance: a point without change cannot be restored; "Uninstall all" with one driver
  // unchecked removes the other two, and the dialog stays while the removal runs.
  {
    const page = await open({ points: "recorded", hold: ["driver_cleanup_temp_drivers"] });
    await usb(page);
    await page.getByTestId("maintenance-toggle").click();
    const points = page.getByTestId("recovery-point");
    await points.nth(1).waitFor();
    assert.equal(await textOf(points.nth(0).getByTestId("recovery-point-badge")), "ACTIVE CHANGE");
    assert.equal(await textOf(points.nth(0).getByTestId("recovery-point-name")), "Pixel 7");
    assert.equal(await textOf(points.nth(1).getByTestId("recovery-point-badge")), "NO CHANGE");
    assert.equal(await textOf(points.nth(1).getByTestId("recovery-point-name")), "Pixel 7");
    assert.equal(await points.nth(1).getByTestId("recovery-point-restore").isDisabled(), true);
    await page.getByTestId("temp-driver").nth(2).waitFor();
    await page.getByTestId("cleanup-all").click();
    const dialog = page.getByTestId("cleanup-dialog");
    const checks = dialog.getByTestId("cleanup-confirm-check");
    assert.equal(await checks.count(), 3);
    for (let i = 0; i < 3; i++) assert.equal(await checks.nth(i).isChecked(), true);
    await dialog.locator('[data-name="oem43.inf"]').uncheck();
    assert.equal(await textOf(page.getByTestId("cleanup-delete")), "Delete 2 driver(s)");
    await page.screenshot({ path: join(out, "cleanup-dialog-en.png") });
    await page.getByTestId("cleanup-delete").click();
    await page.getByText("Removing…").waitFor();
    await page.keyboard.press("Escape");
    await waitForCalls(page, "driver_cleanup_temp_drivers", 1);
    assert.equal(await dialog.count(), 1);
    const listings = await countOf(page, "driver_list_temp_drivers");
    await page.evaluate(() => window.__VOKTA_RELEASE__("driver_cleanup_temp_drivers"));
    assert.equal(await textOf(page.getByTestId("cleanup-result")), "Removed 2; skipped 0.");
    await dialog.waitFor({ state: "detached" });
    assert.deepEqual(await callsOf(page, "driver_cleanup_temp_drivers"), [{ args: { oemInf: ["oem41.inf", "oem42.inf"] } }]);
    await waitForCalls(page, "driver_list_temp_drivers", listings + 1, "the temporary drivers listed again after the removal");
  }
  {
    const page = await open({ cleanup: "fail", points: "none" });
    await usb(page);
    await page.getByTestId("maintenance-toggle").click();
    await page.getByTestId("temp-driver").nth(2).waitFor();
    await page.getByTestId("cleanup-all").click();
    await page.getByTestId("cleanup-delete").click();
    assert.equal(await textOf(page.getByTestId("cleanup-error")), "The temporary drivers could not be removed.");
    assert.equal(await page.getByTestId("cleanup-dialog").count(), 1);
  }

  // The driver diagnostics log: marks and event names, a bare entry, the export and its reveal.
  {
    const page = await open({});
    await page.getByTestId("nav-diagnostics").click();
    const rows = page.getByTestId("journal-row");
    await rows.nth(2).waitFor();
    assert.deepEqual(await callsOf(page, "diagnostics_journal"), [{ args: { limit: 100 } }]);
    assert.equal(await textOf(rows.nth(0).getByTestId("journal-mark")), "✕");
    assert.equal(await textOf(rows.nth(0).getByTestId("journal-event")), "VT Driver install");
    assert.equal(await textOf(rows.nth(0).getByTestId("journal-code")), "pnputil_failed");
    assert.equal(await textOf(rows.nth(1).getByTestId("journal-mark")), "✓");
    assert.equal(await textOf(rows.nth(1).getByTestId("journal-event")), "Package integrity check");
    const bare = rows.nth(2);
    assert.deepEqual(await bare.locator("[data-testid]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-testid"))), [
      "journal-mark",
      "journal-event",
      "journal-time",
    ]);
    assert.equal(await textOf(bare.getByTestId("journal-mark")), "–");
    assert.equal(await textOf(bare.getByTestId("journal-event")), "AOA re-enumeration");
    await page.getByTestId("journal-export").click();
    assert.equal(await textOf(page.getByTestId("journal-exported").locator("div").first()), "Exported 3 events.");
    assert.equal(await textOf(page.getByTestId("journal-export-path")), answers.export.path);
    await page.getByTestId("journal-reveal").click();
    await waitForCalls(page, "plugin:opener|reveal_item_in_dir", 1);
    assert.deepEqual(await callsOf(page, "plugin:opener|reveal_item_in_dir"), [{ paths: [answers.export.path] }]);
    await page.getByTestId("driver-journal").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(out, "journal-en.png"), fullPage: true });
  }

  // The same screens in Simplified Chinese.
  {
    const page = await open({ points: "recorded" }, "zh-Hans");
    const cdp = await context.newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await usb(page);
    await row(page, kMtp).waitFor();
    await page.getByTestId("panel-advanced-toggle").click();
    await expectHanGlyphs(page, cdp, ['[data-testid="driver-panel"] .vt-section-title', '[data-testid="panel-install"]']);
    await page.screenshot({ path: join(out, "driver-panel-zh-Hans.png"), fullPage: true });
    await toPlan(page);
    await waitStep(page, "plan");
    await expectHanGlyphs(page, cdp, ['[data-testid="plan-source"]', '[data-testid="wizard-install"]']);
    await page.screenshot({ path: join(out, "driver-plan-zh-Hans.png") });
    await page.getByTestId("wizard-done").click();
    await page.getByTestId("maintenance-toggle").click();
    await page.getByTestId("temp-driver").nth(2).waitFor();
    await page.getByTestId("cleanup-all").click();
    await expectHanGlyphs(page, cdp, ["[role=dialog] .vt-modal-title", '[data-testid="cleanup-delete"]']);
    await page.screenshot({ path: join(out, "cleanup-dialog-zh-Hans.png") });
    await page.keyboard.press("Escape");
    await page.getByTestId("cleanup-dialog").waitFor({ state: "detached" });
    await page.getByTestId("nav-diagnostics").click();
    await page.getByTestId("journal-row").nth(2).waitFor();
    await expectHanGlyphs(page, cdp, ['[data-testid="driver-journal"] .vt-section-title', '[data-testid="journal-event"]']);
    await page.getByTestId("driver-journal").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(out, "journal-zh-Hans.png"), fullPage: true });
  }

  await close();
}
