// Loads the built web app in headless Chromium over the bridge double, walks the frame
// (language, views, settings, the Play panel's profile choice, the bridge section) and saves
// screenshots.
//   node e2e/shell.e2e.mjs --dist <built app> --out <folder for the screenshot>
// Without --out the screenshots go to a folder made fresh for the run (its path is printed), never
// to a fixed name in the shared temporary folder.
import assert from "node:assert/strict";
import { mkdtemp, mkdir, readFile, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { chromium } from "playwright-core";
import { bridgeScreensFlows } from "./bridgeScreensFlows.mjs";
import { cloudFlows, cloudScreens } from "./cloudFlows.mjs";
import { bridgeFlows } from "./bridgeFlows.mjs";
import { cursorLinkFlows } from "./cursorLinkFlows.mjs";
import { diagnosticsFlows } from "./diagnosticsFlows.mjs";
import { driverFlows } from "./driverFlows.mjs";
import { editorFlows } from "./editorFlows.mjs";
import { lanConnectivityFlows } from "./lanConnectivityFlows.mjs";
import { roughEdgeFlows } from "./roughEdgeFlows.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? resolve(process.argv[at + 1]) : fallback;
};
const dist = option("--dist", resolve(here, "../dist"));
const chosenOut = option("--out", undefined);
const browserPath = process.env.VOKTA_CHROMIUM ?? "/usr/bin/chromium";
const kTimeoutMs = 20000;

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png" };

// Whether a node's Chinese text is drawn with real glyphs, in two ways. Chromium names the fonts
// it drew the node's text with; and each Han character of the text, drawn on a canvas in the
// node's font stack, differs from the others and from a character no font has: characters that
// all fall back to the missing-glyph box come out as identical pixels.
async function hanGlyphs(page, cdp, selector) {
  const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
  const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
  assert.ok(nodeId, `nothing matches ${selector}`);
  const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
  const drawn = await page.evaluate((sel) => {
    const element = document.querySelector(sel);
    const han = [...new Set(element.textContent)].filter((c) => /\p{Script=Han}/u.test(c));
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 64;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.font = `48px ${getComputedStyle(element).fontFamily}`;
    const pixels = (c) => {
      context.clearRect(0, 0, 64, 64);
      context.fillText(c, 8, 52);
      return context.getImageData(0, 0, 64, 64).data.join();
    };
    return { han: han.length, distinct: new Set([...han.map(pixels), pixels("\u{10FFFD}")]).size };
  }, selector);
  return { fonts: [...new Set(fonts.map((f) => f.familyName))], ...drawn };
}

async function expectHanGlyphs(page, cdp, selectors) {
  for (const selector of selectors) {
    const found = await hanGlyphs(page, cdp, selector);
    assert.ok(found.han >= 2, `${selector} has fewer than two Han characters`);
    assert.equal(found.distinct, found.han + 1, `${selector} is drawn as missing-glyph boxes (fonts ${found.fonts})`);
    assert.deepEqual(found.fonts, ["Noto Sans CJK SC"], `${selector} is drawn with ${found.fonts}`);
  }
}

function serve(root) {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const file = normalize(join(root, path === "/" ? "index.html" : decodeURIComponent(path)));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((ready) => server.listen(0, "127.0.0.1", () => ready(server)));
}

async function main() {
  await stat(join(dist, "index.html"));
  const bundle = await build({
    entryPoints: [join(here, "bridgeDoubleInit.ts")],
    bundle: true,
    write: false,
    format: "iife",
    target: "es2022",
  });
  const initScript = bundle.outputFiles[0].text;
  const server = await serve(dist);
  const { port } = server.address();
  const out = chosenOut ?? (await mkdtemp(join(tmpdir(), "vokta-ui-e2e-")));
  const profile = await mkdtemp(join(tmpdir(), "vokta-ui-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    chromiumSandbox: false,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1280, height: 800 },
    locale: "en-US",
    timeout: kTimeoutMs,
  });
  const errors = [];
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(kTimeoutMs);
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.addInitScript({ content: initScript });
    await page.goto(`http://127.0.0.1:${port}/`);

    const byId = (id) => page.getByTestId(id);
    await byId("view-home").waitFor();
    await page.locator("#vt-splash").waitFor({ state: "detached" });
    assert.equal(await byId("titlebar-version").textContent(), "v0.10.3100");
    assert.equal(await byId("status-pill").getAttribute("data-state"), "unactivated");
    await page.getByTitle("Close").waitFor();

    await byId("nav-library").click();
    await byId("view-library").waitFor();
    await byId("nav-usb").click();
    await byId("view-usb").waitFor();

    await byId("open-settings").click();
    await page.getByRole("dialog").waitFor();
    await byId("language-zh-Hans").click();
    await page.getByRole("dialog").getByText("设置", { exact: true }).waitFor();
    assert.equal(await byId("nav-library").textContent(), "配置库");
    const cdp = await context.newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await mkdir(out, { recursive: true });
    await expectHanGlyphs(page, cdp, ["[role=dialog] .vt-modal-title", '[data-testid="settings-tab-appearance"]']);
    await page.screenshot({ path: join(out, "settings-zh-Hans.png") });
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await byId("nav-home").click();
    await byId("view-home").waitFor();
    await expectHanGlyphs(page, cdp, ['[data-testid="nav-library"]', '[data-testid="play-start"]']);
    await page.screenshot({ path: join(out, "shell-zh-Hans.png") });
    await byId("open-settings").click();
    await page.getByRole("dialog").waitFor();
    await byId("font-4").click();
    await byId("settings-tab-advanced").click();
    await page.getByText("1.5 KB").waitFor();
    await byId("settings-tab-appearance").click();
    await byId("language-en").click();
    await page.getByRole("dialog").getByText("Settings", { exact: true }).waitFor();

    const calls = await page.evaluate(() => window.__VOKTA_TEST_CALLS__.map((c) => c.command));
    for (const expected of ["plugin:window|show", "platform_capabilities", "connection_intent_set", "plugin:webview|set_webview_zoom"]) {
      assert.ok(calls.includes(expected), `the app never called ${expected}`);
    }
    assert.equal(await page.evaluate(() => localStorage.getItem("vokta.language")), "en");
    assert.equal(await page.evaluate(() => localStorage.getItem("vokta.fontScale")), "3");

    const shot = join(out, "shell.png");
    await page.screenshot({ path: shot });

    // The Play panel's profile choice: the chosen file's name, and a refused file's reason
    // beside the profile still in force.
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    const profileFile = (name, text) => ({ name, mimeType: "application/json", buffer: Buffer.from(text) });
    await byId("play-profile-input").setInputFiles(profileFile("ranked.json", JSON.stringify({ name: "Ranked", scenes: [] })));
    await byId("play-profile").getByText("Profile: Ranked", { exact: true }).waitFor();
    assert.equal(await byId("play-profile-file").textContent(), "ranked.json");
    const notJson = "{scenes: []";
    const jsonError = await page.evaluate((text) => {
      try {
        JSON.parse(text);
      } catch (error) {
        return error.message;
      }
    }, notJson);
    await byId("play-profile-input").setInputFiles(profileFile("notes.json", notJson));
    await byId("play-profile-refused").getByText(`notes.json was not loaded: ${jsonError}`, { exact: true }).waitFor();
    assert.equal(await byId("play-profile").textContent(), "Profile: Ranked");
    assert.equal(await byId("play-profile-file").textContent(), "ranked.json");
    await page.screenshot({ path: join(out, "play.png") });

    // With two phones listed the panel offers the choice; the one chosen stays while listed.
    const phones = [
      { name: "Pixel 8", platformId: "usb:1-2", vid: 6353, pid: 11520, serial: "A1" },
      { name: "Galaxy S23", platformId: "usb:2-1", vid: 1256, pid: 26720, serial: "B2" },
    ];
    const listPhones = (listed) =>
      page.evaluate(
        (p) => window.__VOKTA_TEST_FIRE__("vokta://device", { state: "connected", phones: p, bridges: [], primaryPlatformId: p[0].platformId }),
        listed,
      );
    await listPhones(phones);
    await byId("play-phone-choice").selectOption("usb:2-1");
    await listPhones([...phones]);
    assert.equal(await byId("play-phone-choice").inputValue(), "usb:2-1");
    await page.screenshot({ path: join(out, "play-phones.png") });
    await listPhones(phones.slice(0, 1));
    await byId("play-phone").getByText("Pixel 8 · usb:1-2", { exact: true }).waitFor();

    await cloudFlows(page, out);
    await cloudScreens(page, out, "en");
    await byId("open-settings").click();
    await byId("language-zh-Hans").click();
    await page.getByRole("dialog").getByText("设置", { exact: true }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await cloudScreens(page, out, "zh-Hans");
    await byId("nav-library").click();
    await expectHanGlyphs(page, cdp, ['[data-testid="library-new"]']);
    await cursorLinkFlows(context, initScript, `http://127.0.0.1:${port}/`, out);
    await driverFlows(context, `http://127.0.0.1:${port}/`, out, expectHanGlyphs);
    await bridgeFlows(context, `http://127.0.0.1:${port}/`, out, expectHanGlyphs);
    await diagnosticsFlows(context, initScript, `http://127.0.0.1:${port}/`, out, expectHanGlyphs);
    await bridgeScreensFlows(context, initScript, `http://127.0.0.1:${port}/`, out, expectHanGlyphs);
    await lanConnectivityFlows(context, `http://127.0.0.1:${port}/`, out, expectHanGlyphs);
    await editorFlows(context, initScript, `http://127.0.0.1:${port}/`, out, expectHanGlyphs);
    await roughEdgeFlows(context, initScript, `http://127.0.0.1:${port}/`, out);
    assert.deepEqual(errors, []);
    console.log(`ui e2e: passed; screenshot ${shot}`);
  } finally {
    await context.close();
    server.close();
    await rm(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`ui e2e: failed: ${error instanceof Error ? error.stack : error}`);
  process.exit(1);
});
