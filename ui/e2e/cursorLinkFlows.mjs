// The phone-link screens of the end-to-end run, on a page of their own whose clock the flows
// drive: the pairing dialog's offers, link states and self-test, the Phone App page and the raw
// Touch test, with screenshots in English and Simplified Chinese.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { kDeadlineMs, until } from "./waits.mjs";

const here = dirname(fileURLToPath(import.meta.url));

// Sets fields of the double's cursor-link control.
const steer = (page, change) => page.evaluate((c) => Object.assign(window.__VOKTA_CURSOR_LINK__, c), change);
const control = (page) => page.evaluate(() => ({ ...window.__VOKTA_CURSOR_LINK__ }));
const fire = (page, event, payload) => page.evaluate(([e, p]) => window.__VOKTA_TEST_FIRE__(e, p), [event, payload]);
// Stops the page's clock, which otherwise runs on in real time beside the flows' own steps, so
// that a timer's due time is checked to the millisecond however slowly the machine runs. It
// stops a deadline past the page's present, a moment the page cannot have reached before the
// stop, so the timers due by then fire once first.
async function stopClock(page) {
  const now = await page.evaluate(() => Date.now());
  try {
    await page.clock.pauseAt(now + kDeadlineMs);
  } catch (error) {
    throw new Error(`the page's clock was not stopped within ${kDeadlineMs / 1000} s of its reading`, { cause: error });
  }
}
const callsOf = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);

export async function cursorLinkFlows(context, initScript, url, out) {
  const answers = JSON.parse(await readFile(join(here, "fixtures/cursor-link-answers.json"), "utf8"));
  const page = await context.newPage();
  page.setDefaultTimeout(kDeadlineMs);
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.clock.install();
  await page.addInitScript({ content: initScript });
  await page.addInitScript(() => {
    localStorage.setItem("vokta.language", "en");
    localStorage.setItem("vokta.diagnosticsUnlocked", "1");
  });
  await page.goto(url);
  const byId = (id) => page.getByTestId(id);
  const openPairing = async (button = "phone-pair") => {
    await byId(button).click();
    await byId("pair-dialog").waitFor();
  };
  const closePairing = async () => {
    await byId("pair-close").click();
    await byId("pair-dialog").waitFor({ state: "detached" });
  };
  await byId("view-home").waitFor();
  await page.locator("#vt-splash").waitFor({ state: "detached" });

  // Opening and closing twice stops each offer's token.
  await byId("nav-app").click();
  await byId("phone-connection-none").waitFor();
  for (let i = 0; i < 2; i++) {
    await openPairing();
    await byId("pair-qr").waitFor();
    assert.equal(await byId("pair-address").textContent(), "192.168.1.23:8422");
    await closePairing();
  }
  await until("two stopped tokens", async () => (await control(page)).stopped.length === 2);
  let seen = await control(page);
  assert.equal(seen.started.length, 2);
  assert.deepEqual(seen.stopped, seen.started);

  // Another advertised network: a new offer with the new address, the old token stopped.
  await openPairing();
  await byId("pair-qr").waitFor();
  const firstQr = await byId("pair-qr").getAttribute("src");
  await steer(page, { selected: 1, generation: 2 });
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
  await byId("pair-address").getByText("10.0.4.17:8422", { exact: true }).waitFor();
  assert.notEqual(await byId("pair-qr").getAttribute("src"), firstQr);
  assert.equal(await byId("pair-manual").textContent(), "10.0.4.17:8422:K7QX3M");
  await byId("pair-install-toggle").click();
  await byId("install-lan").getByText("App 2.4.0 · http://10.0.4.17:8423/app/vokta.apk").waitFor();
  seen = await control(page);
  assert.deepEqual(seen.stopped.slice(2), [seen.started[2]]);
  await closePairing();
  await steer(page, { selected: 0, generation: 3 });

  // A trusted phone that is offline: no QR code until "Pair a new phone"; its name is text.
  await steer(page, { trusted: answers.trusted, status: answers.status.offline });
  await byId("nav-home").click();
  await byId("nav-app").click();
  await byId("phone-connection-line").getByText("Offline · reconnects automatically when in range").waitFor();
  assert.equal(await byId("phone-connection-name").textContent(), "Pixel 8 <b>Pro</b>");
  await openPairing("phone-manage");
  await byId("pair-trusted").waitFor();
  assert.equal(await byId("pair-trusted-name").textContent(), "Pixel 8 <b>Pro</b>");
  assert.equal(await page.locator("[data-testid=pair-dialog] b").count(), 0);
  assert.equal(await byId("pair-qr").count(), 0);
  await byId("pair-new").click();
  await byId("pair-qr").waitFor();
  await byId("pair-keep").click();
  await byId("pair-qr").waitFor({ state: "detached" });

  // An incompatible phone: "Version mismatch" and the pairing code despite the trusted phone.
  await fire(page, "vokta://cursor-link", answers.status.incompatible);
  await byId("pair-status").getByText("Version mismatch", { exact: true }).waitFor();
  await byId("pair-manual").waitFor();
  assert.equal(await byId("pair-outdated").getAttribute("data-negotiation"), "appOutdated");
  assert.equal(await byId("pair-versions").textContent(), "App 1.9.2 · Desktop 0.10.3100");
  await closePairing();

  // A phone over the bridge: the "USB cable" badge and the bridge box.
  await steer(page, { route: answers.route.open, status: answers.status.connectedUsb });
  await openPairing("phone-manage");
  await byId("pair-badge").getByText("USB cable", { exact: true }).waitFor();
  await byId("pair-bridge").getByText("Connected by USB cable").waitFor();
  await byId("pair-usb-up").waitFor();
  assert.equal(await byId("pair-status").locator("span").first().textContent(), "Connected: Pixel 8 <b>Pro</b>");
  await page.screenshot({ path: join(out, "pairing-usb-en.png") });

  // The calibration step: the display document, then the self-test, its progress, result, cancel and close.
  await byId("pair-tab-calibrate").click();
  await byId("display-identifying").waitFor();
  await steer(page, { display: answers.displayState });
  await page.clock.runFor(1000);
  await byId("display-config").and(page.locator("[data-verdict=ready]")).waitFor();
  await byId("self-test-start").click();
  await byId("self-test").and(page.locator("[data-phase=running]")).waitFor();
  const started = await callsOf(page, "hid_session_start");
  assert.deepEqual(started.at(-1), {
    args: { deviceSelector: "COM7", devices: ["touch"], transport: { kind: "serial", port: "COM7" }, owner: "mapping-self-test" },
  });
  assert.deepEqual((await callsOf(page, "cursor_link_raw_test_begin")).at(-1), { options: { selfTest: true } });
  assert.deepEqual((await callsOf(page, "cursor_link_raw_test_sweep")).at(-1), { plan: {} });
  const { sweepId } = await control(page);
  await fire(page, "vokta://mapping-self-test-progress", { ...answers.sweepProgress, sweepId: "another" });
  await fire(page, "vokta://mapping-self-test-progress", { ...answers.sweepProgress, sweepId });
  await byId("self-test-progress").getByText("Landscape (2/3) · point 12/29 · 41/87 overall").waitFor();
  await page.screenshot({ path: join(out, "pairing-calibrate-en.png") });
  await fire(page, "vokta://mapping-self-test-done", { ...answers.sweepDone, sweepId });
  await byId("self-test-result").and(page.locator("[data-verdict=identity]")).waitFor();
  await byId("self-test-result").getByText(answers.sweepDone.verdict.summary).waitFor();
  // run again, cancel: the sweep is cancelled and reports an incomplete run
  await byId("self-test-start").click();
  await byId("self-test-cancel").click();
  await byId("self-test-result").and(page.locator("[data-verdict=incomplete]")).waitFor();
  assert.equal((await callsOf(page, "cursor_link_raw_test_sweep_cancel")).length, 1);
  // run again, close during the run: cancel and end
  await byId("self-test-start").click();
  await byId("self-test").and(page.locator("[data-phase=running]")).waitFor();
  const endsBefore = (await callsOf(page, "cursor_link_raw_test_end")).length;
  await closePairing();
  await until("the raw test's end", async () => (await callsOf(page, "cursor_link_raw_test_end")).length > endsBefore);
  assert.equal((await callsOf(page, "cursor_link_raw_test_sweep_cancel")).length, 2);
  await page.screenshot({ path: join(out, "phone-app-en.png") });

  // The checklist of network causes after 15 s without a link.
  await steer(page, { trusted: null, route: answers.route.closed, status: answers.status.offline });
  await byId("nav-home").click();
  await byId("nav-app").click();
  await stopClock(page);
  await openPairing();
  await byId("pair-qr").waitFor();
  await page.clock.runFor(14000);
  // its place is held from the start, hidden, so that nothing moves when it shows
  assert.equal(await byId("pair-checklist").getAttribute("data-due"), "false");
  assert.equal(await byId("pair-checklist").isVisible(), false);
  await page.clock.runFor(1500);
  await byId("pair-checklist").waitFor();
  await byId("pair-install-toggle").click();
  await byId("install-lan").waitFor();
  await byId("install-cloud").waitFor();
  await page.screenshot({ path: join(out, "pairing-en.png") });
  await closePairing();

  // The raw Touch test: begin chain, records of its own session, a turn, an end from the CLI.
  await steer(page, { route: answers.route.open, status: answers.status.connectedUsb });
  await byId("nav-diagnostics").click();
  await byId("raw-touch").waitFor();
  await page.clock.runFor(3000);
  await byId("raw-touch-enable").click();
  await byId("raw-touch").and(page.locator("[data-phase=active]")).waitFor();
  const raw = await control(page);
  assert.deepEqual((await callsOf(page, "cursor_link_raw_test_set_orientation")).at(-1), { target: "portrait" });
  await fire(page, "vokta://cursor-link-cal", { ...answers.rawReady, sessionId: "someone-else" });
  await fire(page, "vokta://cursor-link-cal", { ...answers.rawHit, sessionId: "someone-else" });
  assert.equal(await byId("raw-touch-ready").count(), 0);
  assert.equal(await byId("raw-touch-hit").count(), 0);
  await fire(page, "vokta://cursor-link-cal", { ...answers.rawReady, sessionId: raw.rawSession });
  await fire(page, "vokta://cursor-link-cal", { ...answers.rawHit, sessionId: raw.rawSession });
  await byId("raw-touch-ready").getByText("Phone ready · portrait · screen 1080 × 2400 · rotation 0 · capture 1080 × 2400").waitFor();
  await byId("raw-touch-hit").getByText("raw (540.3, 1200.5)", { exact: false }).waitFor();
  await byId("raw-touch-point-95-5").click();
  assert.deepEqual((await callsOf(page, "cursor_link_raw_test_tap")).at(-1), { xPct: 95, yPct: 5 });
  await byId("raw-touch-log").waitFor();
  await page.screenshot({ path: join(out, "raw-touch-en.png") });
  await byId("raw-touch-landscape").click();
  await byId("raw-touch-ready").waitFor({ state: "detached" });
  assert.deepEqual((await callsOf(page, "cursor_link_raw_test_set_orientation")).at(-1), { target: "landscape" });
  await steer(page, { rawSession: null });
  await page.clock.runFor(750);
  await byId("raw-touch").and(page.locator("[data-phase=idle]")).waitFor();
  await byId("raw-touch-log").click();
  assert.deepEqual((await callsOf(page, "plugin:opener|open_path")).at(-1), {
    path: `/home/user/.local/share/vokta/ruzadi-raw-test-logs/ruzadi-raw-test-${raw.rawSession}.log`,
  });
  await page.clock.resume();

  // The three screens in Simplified Chinese.
  await byId("open-settings").click();
  await byId("language-zh-Hans").click();
  await page.getByRole("dialog").getByText("设置", { exact: true }).waitFor();
  await page.keyboard.press("Escape");
  await page.getByRole("dialog").waitFor({ state: "detached" });
  await byId("raw-touch-enable").click();
  await byId("raw-touch").and(page.locator("[data-phase=active]")).waitFor();
  await page.screenshot({ path: join(out, "raw-touch-zh-Hans.png") });
  await byId("nav-app").click();
  await byId("phone-app").waitFor();
  await page.screenshot({ path: join(out, "phone-app-zh-Hans.png") });
  await steer(page, { trusted: null, route: answers.route.closed, status: answers.status.offline });
  await fire(page, "vokta://cursor-link", answers.status.offline);
  await openPairing("phone-pair");
  await byId("pair-qr").waitFor();
  await page.clock.runFor(15500);
  await byId("pair-checklist").waitFor();
  await page.screenshot({ path: join(out, "pairing-zh-Hans.png") });
  await closePairing();
  assert.deepEqual(errors, []);
  await page.close();
}
