// The profile editor of the end-to-end run, in English and Simplified Chinese: a local profile
// made from scratch with no cloud, one marker of each kind dragged into place with its key taken
// from a press, the direction pad's side panel, a typed value the engine cannot read listed and
// the save held back; in English also the saved file and its reopening after a reload. Then the
// mapping window's bar at 960 px in both languages.
import assert from "node:assert/strict";
import { join } from "node:path";
import { openFlowPage } from "./flowPage.mjs";

const kKinds = ["Tap", "Dpad", "SimpleSwipe", "Aiming", "FreeLook", "Recoil", "Macro"];
// where each kind is put, in percent of the phone screen
const kPlaces = { Tap: [82, 72], Dpad: [16, 68], SimpleSwipe: [60, 35], Aiming: [70, 50], FreeLook: [86, 28], Recoil: [92, 52], Macro: [42, 84] };

const callsOf = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);

async function dragTo(page, index, [x, y]) {
  const surface = await page.getByTestId("editor-surface").boundingBox();
  const grip = await page.getByTestId(`marker-${index}`).boundingBox();
  await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
  await page.mouse.down();
  await page.mouse.move(surface.x + (surface.width * x) / 100, surface.y + (surface.height * y) / 100, { steps: 6 });
  await page.mouse.up();
}

// Starts the capture of a binding and presses what is given.
async function pressKey(page, testId, presses) {
  const button = page.getByTestId(`${testId}-key`);
  await button.click();
  for (const press of presses) {
    if (press === "right") await button.click({ button: "right" });
    else if (press === "left") await button.click();
    else if (press.startsWith("hold:")) await page.keyboard.down(press.slice(5));
    else if (press.startsWith("release:")) await page.keyboard.up(press.slice(8));
    else await page.keyboard.press(press);
  }
}

const kKeys = {
  Tap: [["field-shortcut", ["KeyF"]]],
  Dpad: [
    ["field-up", ["KeyW"]],
    ["field-down", ["KeyS"]],
    ["field-left", ["KeyA"]],
    ["field-right", ["KeyD"]],
  ],
  SimpleSwipe: [["field-shortcut", ["hold:Shift", "KeyQ", "release:Shift"]]],
  Aiming: [["field-shortcut", ["right"]]],
  FreeLook: [["field-shortcut", ["hold:Alt", "release:Alt"]]],
  Recoil: [
    ["field-shortcut", ["KeyR"]],
    ["field-fireShortcut", ["left"]],
  ],
  Macro: [["field-shortcut", ["Space"]]],
};

// Every marker's label lies inside its circle.
async function labelsInsideMarkers(page, language) {
  const outside = await page.evaluate(() =>
    [...document.querySelectorAll('[data-testid="scene-marker"]')].flatMap((marker) => {
      const text = marker.querySelector("text");
      const body = marker.querySelector('[data-part="body"]');
      if (!text || !body) return [];
      const box = text.getBBox();
      const r = Number(body.getAttribute("r"));
      return box.width > 2 * r || box.height > 2 * r ? [`${text.textContent}: ${box.width.toFixed(1)} x ${box.height.toFixed(1)} in ${2 * r}`] : [];
    }),
  );
  assert.deepEqual(outside, [], `labels outside their markers in ${language}`);
}

// The side panel does not scroll sideways, and each control of a field lies within it.
async function panelFits(page, what) {
  const faults = await page.evaluate(() => {
    const side = document.querySelector('[data-testid="editor-side"]');
    const right = side.getBoundingClientRect().right - parseFloat(getComputedStyle(side).paddingRight);
    const found = side.scrollWidth > side.clientWidth ? [`scrolls sideways: ${side.scrollWidth} > ${side.clientWidth}`] : [];
    for (const control of side.querySelectorAll("input, select, button")) {
      const edge = control.getBoundingClientRect().right;
      if (edge > right + 0.5) found.push(`${control.getAttribute("data-testid") ?? control.tagName} ends at ${edge.toFixed(1)} past ${right.toFixed(1)}`);
    }
    return found;
  });
  assert.deepEqual(faults, [], `side panel of the ${what}`);
}

// The mapping window's bar at 960 px: every hint is whole, with the mouse free and captured.
async function mappingBarIn(context, initScript, origin, out, language) {
  const setup = `localStorage.setItem("vokta.language", ${JSON.stringify(language)});`;
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.setViewportSize({ width: 960, height: 600 });
  await page.addInitScript({ content: `${setup}\n${initScript}\nwindow.__VOKTA_IPC__.metadata.windowLabel = "mapping";` });
  await page.goto(origin);
  await page.getByTestId("capture-state").waitFor();
  await page.locator("#vt-splash").waitFor({ state: "detached" });
  for (const captured of [false, true]) {
    await page.evaluate((on) => window.__VOKTA_TEST_FIRE__("vokta://engine-ui", { captured: on }), captured);
    await page.locator(`[data-testid="capture-state"][data-captured="${captured ? 1 : 0}"]`).waitFor();
    const cut = await page.evaluate(() => {
      const bar = document.querySelector('[data-testid="capture-state"]');
      const box = bar.getBoundingClientRect();
      return [...bar.children].flatMap((hint) => {
        const own = hint.getBoundingClientRect();
        const whole =
          hint.scrollWidth <= hint.clientWidth + 0.5 &&
          own.left >= box.left &&
          own.right <= box.right + 0.5 &&
          own.top >= box.top &&
          own.bottom <= box.bottom + 0.5;
        return whole ? [] : [hint.textContent];
      });
    });
    assert.deepEqual(cut, [], `hints cut in ${language}, ${captured ? "captured" : "free"}`);
    await page.screenshot({ path: join(out, `mapping-bar-${captured ? "captured" : "free"}-${language}.png`) });
  }
  assert.deepEqual(errors, []);
  await page.close();
}

async function editorIn(context, initScript, origin, out, language, expectHanGlyphs, pages) {
  const setup = `localStorage.setItem("vokta.language", ${JSON.stringify(language)});`;
  const page = await openFlowPage(context, origin, `${setup}\n${initScript}`, pages);
  const byId = (id) => page.getByTestId(id);
  await byId("local-create").click();
  await byId("editor").waitFor();
  await byId("editor-empty").waitFor();
  await page.screenshot({ path: join(out, `editor-empty-${language}.png`) });

  for (const [index, kind] of kKinds.entries()) {
    await byId(`palette-${kind}`).click();
    await byId(`marker-${index}`).waitFor();
    await dragTo(page, index, kPlaces[kind]);
    // with no key yet a pad shows its kind's name
    await labelsInsideMarkers(page, language);
    for (const [field, presses] of kKeys[kind]) await pressKey(page, field, presses);
    if (kind === "Dpad" || kind === "Aiming") {
      await byId("field-radius").fill(kind === "Dpad" ? "12" : "16");
      await byId("field-radius").press("Enter");
    }
    if (kind === "Aiming") await byId("field-hasBoundary").check();
  }
  assert.equal(await page.getByTestId("scene-marker").count(), 7);
  await byId("editor-surface").click({ position: { x: 4, y: 4 } });
  await page.screenshot({ path: join(out, `editor-markers-${language}.png`) });

  await labelsInsideMarkers(page, language);
  for (const [index, kind] of kKinds.entries()) {
    await byId(`marker-${index}`).click();
    await byId("editor-side")
      .and(page.locator(`[data-kind="${kind}"]`))
      .waitFor();
    await panelFits(page, `${kind} in ${language}`);
  }
  await byId("marker-1").click();
  await byId("editor-side").and(page.locator('[data-kind="Dpad"]')).waitFor();
  await page.screenshot({ path: join(out, `editor-dpad-panel-${language}.png`) });
  if (language === "zh-Hans") {
    const cdp = await context.newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await expectHanGlyphs(page, cdp, ['[data-testid="editor-side"] .vt-section-title', '[data-testid="editor-save"]']);
  }

  await byId("marker-0").click();
  await byId("field-duration").fill("12ms");
  await byId("field-duration").press("Enter");
  await byId("editor-save").click();
  await byId("problem-0").waitFor();
  const expected =
    language === "en"
      ? 'Scene “Main”, mapping 1 · duration: invalid type: string "12ms", expected f64'
      : '场景“主场景”，第 1 个映射 · duration: invalid type: string "12ms", expected f64';
  assert.equal(await byId("problem-0").textContent(), expected);
  assert.equal(await byId("editor-message").getAttribute("role"), "status");
  await page.screenshot({ path: join(out, `editor-problem-${language}.png`) });
  return page;
}

export async function editorFlows(context, initScript, origin, out, expectHanGlyphs) {
  const pages = [];
  const english = await editorIn(context, initScript, origin, out, "en", expectHanGlyphs, pages);
  const byId = (id) => english.getByTestId(id);
  const writes = await callsOf(english, "local_profile_write");
  assert.equal(writes.length, 1, "the problem held the save back");
  await byId("field-duration").fill("40");
  await byId("field-duration").press("Enter");
  await byId("editor-save").click();
  await byId("editor-message").getByText("Saved.").waitFor();
  const [, save] = await callsOf(english, "local_profile_write");
  const file = save.args.file;
  const document = JSON.parse(save.args.text);
  const mappings = document.scenes[0].mappings;
  assert.deepEqual(
    mappings.map((m) => m.mappingType),
    kKinds,
  );
  assert.deepEqual(
    mappings.map((m) => m.shortcuts.map((s) => (s.modifier ? `${s.modifier}+${s.keyName}` : s.keyName))),
    [
      ["KEYCODE_F"],
      ["KEYCODE_W", "KEYCODE_A", "KEYCODE_S", "KEYCODE_D"],
      ["KEYCODE_SHIFT_LEFT+KEYCODE_Q"],
      ["BUTTON_SECONDARY"],
      ["KEYCODE_ALT_LEFT"],
      ["KEYCODE_R", "BUTTON_PRIMARY"],
      ["KEYCODE_SPACE"],
    ],
  );
  for (const [i, kind] of kKinds.entries()) {
    const [x, y] = kPlaces[kind];
    assert.ok(Math.abs(mappings[i].position.x - x) < 1 && Math.abs(mappings[i].position.y - y) < 1, `${kind} at ${JSON.stringify(mappings[i].position)}`);
  }
  assert.equal(mappings[1].radius, 12);

  await english.reload();
  await english.getByTestId("view-home").waitFor();
  await english.getByTestId(`local-${file}`).and(english.locator("[data-state=ok]")).waitFor();
  await english.getByTestId(`local-open-${file}`).click();
  await english.getByTestId("editor").waitFor();
  assert.equal(await english.getByTestId("scene-marker").count(), 7);

  await editorIn(context, initScript, origin, out, "zh-Hans", expectHanGlyphs, pages);
  for (const language of ["en", "zh-Hans"]) await mappingBarIn(context, initScript, origin, out, language);
  for (const { page, errors } of pages) {
    assert.deepEqual(errors, []);
    await page.close();
  }
}
