// The LAN server's two phone pages in headless Chromium with touch emulation, against the real
// server (a test program that uploads into the cloud service double).
//   node e2e/lanPages.e2e.mjs --server <lan pages server program>
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createInterface } from "node:readline";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { settles, until } from "./waits.mjs";

const option = (name) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? resolve(process.argv[at + 1]) : undefined;
};
const serverProgram = option("--server");
// Where the narrow-phone screenshots go (the build tree); none taken without it.
const screenshots = option("--screenshots");
const browserPath = process.env.VOKTA_CHROMIUM ?? "/usr/bin/chromium";
const kTimeoutMs = 20000;
// A 1 × 1 PNG.
const kPng = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");

export const kChromiumArgs = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync"];

// The server program: its first line, then every later line kept for the checks.
export async function startServer(program, args = [], spawnOptions = {}) {
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"], ...spawnOptions });
  const lines = [];
  const waiting = new Set();
  createInterface({ input: child.stdout }).on("line", (text) => {
    lines.push(JSON.parse(text));
    for (const check of [...waiting]) check();
  });
  const until = (predicate, what) =>
    new Promise((done, fail) => {
      const timer = setTimeout(() => {
        waiting.delete(check);
        fail(new Error(`timed out waiting for ${what}`));
      }, kTimeoutMs);
      const check = () => {
        const found = lines.filter(predicate);
        if (found.length > 0) {
          clearTimeout(timer);
          waiting.delete(check);
          done(found);
        }
      };
      waiting.add(check);
      check();
    });
  const [head] = await until((l) => "port" in l, "the server's first line");
  return {
    head,
    lines,
    until,
    count: (predicate) => lines.filter(predicate).length,
    send: (line) => child.stdin.write(`${line}\n`),
    stop: () => {
      child.stdin.end("quit\n");
      return new Promise((done) => child.once("exit", done));
    },
  };
}

export const event =
  (name, fields = {}) =>
  (l) =>
    l.event === name && Object.entries(fields).every(([k, v]) => l.payload?.[k] === v);

// Requests the page sent, with their body and when they went.
function recordRequests(page) {
  const seen = [];
  page.on("request", (r) => seen.push({ url: new URL(r.url()), method: r.method(), body: r.postData(), at: Date.now() }));
  return seen;
}

// The colour of the check page's canvas at a CSS position.
const pixelAt = (page, x, y) =>
  page.evaluate(
    ([x, y]) => {
      const canvas = document.getElementById("c");
      const dpr = window.devicePixelRatio || 1;
      return [
        ...canvas
          .getContext("2d")
          .getImageData(Math.round(x * dpr), Math.round(y * dpr), 1, 1)
          .data.slice(0, 3),
      ];
    },
    [x, y],
  );

// Whether the idle text's band (just above half the height) holds the colour.
const idleTextIn = (page, rgb) =>
  page.evaluate((rgb) => {
    const canvas = document.getElementById("c");
    const dpr = window.devicePixelRatio || 1;
    const top = Math.round((canvas.height / dpr / 2 - 14) * dpr);
    const data = canvas.getContext("2d").getImageData(0, top, canvas.width, Math.round(14 * dpr)).data;
    for (let i = 0; i < data.length; i += 4) {
      if (Math.abs(data[i] - rgb[0]) < 12 && Math.abs(data[i + 1] - rgb[1]) < 12 && Math.abs(data[i + 2] - rgb[2]) < 12) return true;
    }
    return false;
  }, rgb);

const kOrange = [0xff, 0xa5, 0x00];
const kRed = [0xf8, 0x71, 0x71];
const kFirst = [0xff, 0x2d, 0x2d];
const kSecond = [0x32, 0xff, 0x32];
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 12);

async function touch(cdp, type, points) {
  await cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points.map(([id, x, y]) => ({ id, x, y })) });
}

const rows = (page) => page.$$eval("#list li", (items) => items.map((li) => [li.children[0].textContent, li.children[1].textContent]));

async function uploadPage(context, server) {
  const { port, upload } = server.head;
  const page = await context.newPage();
  const requests = recordRequests(page);

  // From the bookmark: the banner, no ping, and uploads refused.
  await page.goto(`http://127.0.0.1:${port}/`);
  assert.equal(await page.textContent("#banner"), "Open “Scan to upload” on the desktop and scan again to pair.");
  assert.equal(await page.isVisible("#banner"), true);
  await page.setInputFiles("#files", [{ name: "lost.png", mimeType: "image/png", buffer: kPng }]);
  await until("the refused row", async () => (await rows(page))[0]?.[1] === "Failed (lan_token_invalid)");
  assert.equal(requests.filter((r) => r.url.pathname === "/api/ping").length, 0, "a ping without a token");
  assert.equal(requests.find((r) => r.url.pathname === "/api/upload").url.searchParams.get("t"), "");

  // From the session's address: the ping connects, three images go out at once, newest on top.
  await page.goto(`http://127.0.0.1:${port}/?t=${upload}`);
  await server.until(event("vokta://lan-upload", { phase: "connected", token: upload }), "connected");
  assert.equal(await page.isVisible("#banner"), false);
  assert.deepEqual(
    [await page.textContent("h1"), await page.textContent("#sub"), await page.textContent("#pick")],
    ["Vokta", "Upload a screenshot as a base map.", "Choose screenshots…"],
  );
  const names = ["first shot.png", "second&shot.png", "third+shot.png"];
  await page.setInputFiles(
    "#files",
    names.map((name) => ({ name, mimeType: "image/png", buffer: kPng })),
  );
  await until("three finished rows", async () => (await rows(page)).every(([, s]) => s === "Done") && (await rows(page)).length === 3);
  assert.deepEqual(
    (await rows(page)).map(([n]) => n),
    [...names].reverse(),
  );
  assert.equal(await page.$eval("#files", (input) => input.value), "", "the picker is cleared");
  const done = await server.until((l) => event("vokta://lan-upload", { phase: "done", token: upload })(l), "done");
  await until("three done events", () => server.count(event("vokta://lan-upload", { phase: "done", token: upload })) === 3);
  assert.deepEqual(
    server.lines
      .filter(event("vokta://lan-upload", { phase: "done" }))
      .map((l) => l.payload.filename)
      .sort(),
    [...names].sort(),
  );
  assert.ok(
    done.every((l) => typeof l.payload.basemap.id === "string" && l.payload.basemap.id !== ""),
    "the cloud made base maps",
  );

  // Answers that are not JSON: a success shows done, a failure fails without a code.
  for (const [status, expected] of [
    [200, "Done"],
    [500, "Failed"],
  ]) {
    await page.route("**/api/upload**", (route) => route.fulfill({ status, body: "not json" }));
    await page.setInputFiles("#files", [{ name: `answer-${status}.png`, mimeType: "image/png", buffer: kPng }]);
    await until(`the row of a ${status}`, async () => (await rows(page))[0]?.[1] === expected);
    await page.unroute("**/api/upload**");
  }
  await page.close();
}

// Every fetch the check page starts, kept with the promise of its answer. The page attaches its
// own handlers to that promise as the fetch returns, so they have run once a handler the test
// attaches later has. `__e2eFetch` is a fetch of the test's own, left out of the record.
const kRecordFetches = () => {
  const fetch = window.fetch.bind(window);
  window.__e2eFetches = [];
  window.__e2eFetch = fetch;
  window.fetch = (...args) => {
    const answer = fetch(...args);
    window.__e2eFetches.push(answer);
    return answer;
  };
};

// Waits until the page has handled the answer of every report it has sent; answers their count.
const answersHandled = (page, what) =>
  settles(
    what,
    page.evaluate(async () => {
      await Promise.all(
        window.__e2eFetches.map((answer) =>
          answer.then(
            () => {},
            () => {},
          ),
        ),
      );
      return window.__e2eFetches.length;
    }),
  );

async function checkPage(context, cdpOf, server) {
  const { port, iosCheck } = server.head;

  // Without a token: reports go to the bare endpoint, the idle text is red, drawing still works.
  const eventsBefore = server.count(event("vokta://ios-check"));
  let page = await context.newPage();
  let requests = recordRequests(page);
  await page.goto(`http://127.0.0.1:${port}/ios-check`);
  await until("the env report", () => requests.some((r) => r.url.pathname === "/api/ios-check"));
  assert.ok(
    requests.filter((r) => r.url.pathname === "/api/ios-check").every((r) => r.url.search === ""),
    "a query without a token",
  );
  await server.until((l) => typeof l.trace === "string" && JSON.parse(l.trace).report?.kind === "env", "the traced env report");
  await until("the red idle text", () => idleTextIn(page, kRed));
  let cdp = await cdpOf(page);
  await touch(cdp, "touchStart", [[1, 200, 300]]);
  await until("the drawn touch", async () => near(await pixelAt(page, 200, 320), kFirst));
  await touch(cdp, "touchEnd", []);
  assert.equal(server.count(event("vokta://ios-check")), eventsBefore, "no event without a token");
  await page.close();

  // With the session's token.
  page = await context.newPage();
  requests = recordRequests(page);
  await page.addInitScript(kRecordFetches);
  const reports = () => requests.filter((r) => r.url.pathname === "/api/ios-check").map((r) => ({ ...JSON.parse(r.body), at: r.at, url: r.url }));
  await page.goto(`http://127.0.0.1:${port}/ios-check?t=${iosCheck}`);
  const [env] = await server.until(event("vokta://ios-check", { token: iosCheck }), "the env event");
  assert.equal(JSON.parse(env.payload.payload).kind, "env");
  assert.equal(reports()[0].url.search, `?t=${iosCheck}`);
  await until("the orange idle text", () => idleTextIn(page, kOrange));
  cdp = await cdpOf(page);

  // Two fingers moving: at most one move per 50 ms, each with both points; a lift goes at once.
  await touch(cdp, "touchStart", [[1, 100, 500]]);
  await touch(cdp, "touchStart", [
    [1, 100, 500],
    [2, 250, 500],
  ]);
  const movedFrom = Date.now();
  for (let i = 1; i <= 30; i++) {
    await touch(cdp, "touchMove", [
      [1, 100 + i, 500 - i],
      [2, 250 - i, 500 + i],
    ]);
    await new Promise((r) => setTimeout(r, 10));
  }
  const movedFor = Date.now() - movedFrom;
  await touch(cdp, "touchEnd", [[2, 220, 530]]);
  await until("the lift", () => reports().some((r) => r.kind === "touchend"));
  const moves = reports().filter((r) => r.kind === "touchmove");
  assert.ok(moves.length >= 1 && moves.length <= Math.ceil(movedFor / 50) + 1, `${moves.length} moves in ${movedFor} ms`);
  assert.ok(
    moves.every((m) => m.count === 2 && m.points.length === 2),
    "every move carries both fingers",
  );
  const lift = reports().find((r) => r.kind === "touchend");
  // One finger stays down and the other is the changed one.
  assert.deepEqual([lift.count, lift.points.length, lift.changed.length], [1, 1, 1]);
  assert.deepEqual([lift.points[0].id, lift.changed[0].id].sort(), [1, 2]);
  assert.equal(reports().at(-1).kind, "touchend", "nothing held the lift back");
  await touch(cdp, "touchEnd", []);
  await until(
    "both lifts forwarded",
    () => server.count((l) => event("vokta://ios-check", { token: iosCheck })(l) && JSON.parse(l.payload.payload).kind === "touchend") === 2,
  );

  // Six fingers: the sixth is drawn in the first colour again.
  const six = [
    [1, 60, 200],
    [2, 300, 200],
    [3, 60, 420],
    [4, 300, 420],
    [5, 60, 640],
    [6, 300, 640],
  ];
  const down = [];
  for (const finger of six) {
    down.push(finger);
    await touch(cdp, "touchStart", down);
  }
  await until("six drawn fingers", async () => near(await pixelAt(page, 314, 654), kFirst) && near(await pixelAt(page, 314, 214), kSecond));
  await touch(cdp, "touchEnd", []);

  // After a 401 nothing more is sent, the idle text turns red, and touches are still drawn. The
  // reports before the stop are answered first, so that the 401 is the answer to the one after it.
  await answersHandled(page, "the answers to the reports before the stop");
  server.send(`stop-ios ${iosCheck}`);
  await server.until((l) => l.done === `stop-ios ${iosCheck}`, "the stop");
  const refused = page
    .waitForResponse((r) => r.url().includes("/api/ios-check") && r.status() === 401)
    .catch((error) => {
      throw new Error(`no 401 answer to the report after the stop: ${error.message}`);
    });
  await touch(cdp, "touchStart", [[1, 150, 300]]);
  await refused;
  const startedBefore = await answersHandled(page, "the page's handling of the 401");
  const sentBefore = reports().length;
  await touch(cdp, "touchEnd", []);
  await until("the expired idle text", () => idleTextIn(page, kRed));
  await touch(cdp, "touchStart", [[1, 150, 300]]);
  await until("the drawn touch after expiry", async () => near(await pixelAt(page, 150, 320), kFirst));
  await touch(cdp, "touchEnd", []);
  await page.keyboard.press("a");
  // Each event's handler has run as its dispatch returned, and any report it sent went to the
  // network before a request the test makes now.
  assert.equal(await page.evaluate(() => window.__e2eFetches.length), startedBefore, "nothing is sent after a 401");
  await page.route("**/e2e-barrier", (route) => route.fulfill({ status: 204 }));
  await page.evaluate(() => window.__e2eFetch("/e2e-barrier").then(() => null));
  await until("the test's own request after the last events", () => requests.some((r) => r.url.pathname === "/e2e-barrier"));
  assert.equal(reports().length, sentBefore, "nothing is sent after a 401");
  await page.close();
}

async function chinese(context, server) {
  const { port, upload } = server.head;
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${port}/?t=${upload}`);
  assert.deepEqual(
    [await page.getAttribute("html", "lang"), await page.textContent("#sub"), await page.textContent("#pick")],
    ["zh", "上传截图作为底图。", "选择截图…"],
  );
  await page.goto(`http://127.0.0.1:${port}/`);
  assert.equal(await page.textContent("#banner"), "请在桌面端打开「扫码上传」并重新扫码配对。");
  await page.goto(`http://127.0.0.1:${port}/ios-check`);
  assert.equal(await page.getAttribute("html", "lang"), "zh");
  await page.close();
}

// Every text the check page draws, with its left and right edge, recorded from the page's start.
const kRecordCanvasText = () => {
  window.__drawn = [];
  const fill = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, x) {
    window.__drawn.push({ text, left: x, right: x + this.measureText(text).width });
    return fill.apply(this, arguments);
  };
};

// Both pages on a 412-pixel-wide phone: nothing runs off the screen, in either language.
async function narrowPhone(browser, server, locale, suffix) {
  const { port, upload, iosCheck } = server.head;
  const context = await browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 412, height: 915 }, deviceScaleFactor: 2, locale });
  context.setDefaultTimeout(kTimeoutMs);
  await context.addInitScript(kRecordCanvasText);
  const page = await context.newPage();
  for (const [query, colour, name] of [
    ["", kRed, "ios-check-412-unpaired"],
    [`?t=${iosCheck}`, kOrange, "ios-check-412"],
  ]) {
    await page.goto(`http://127.0.0.1:${port}/ios-check${query}`);
    await until(`the idle text at 412 px (${name})`, () => idleTextIn(page, colour));
    const off = await page.evaluate(() => window.__drawn.filter((d) => d.left < 0 || d.right > window.innerWidth));
    assert.deepEqual(off, [], `texts off a 412 px screen (${name}, ${locale})`);
    if (screenshots) await page.screenshot({ path: join(screenshots, `${name}-${suffix}.png`) });
  }
  await page.goto(`http://127.0.0.1:${port}/?t=${upload}`);
  await page.route("**/api/upload**", (route) => route.fulfill({ status: 400, body: JSON.stringify({ ok: false, code: "basemap_unsupported_type" }) }));
  await page.setInputFiles("#files", [{ name: "Screenshot_2026-12-17-16-40-00-123_com.example.some.long.game.name.png", mimeType: "image/png", buffer: kPng }]);
  await until("the refused row", async () => (await rows(page))[0]?.[1].includes("basemap_unsupported_type"));
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), `the upload page is wider than 412 px (${locale})`);
  if (screenshots) await page.screenshot({ path: join(screenshots, `upload-412-${suffix}.png`) });
  await context.close();
}

async function main() {
  assert.ok(serverProgram, "usage: lanPages.e2e.mjs --server <program>");
  const server = await startServer(serverProgram);
  // Playwright gives the browser a fresh profile folder of its own.
  const browser = await chromium.launch({ executablePath: browserPath, headless: true, chromiumSandbox: false, args: kChromiumArgs });
  try {
    const phone = { hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 };
    const english = await browser.newContext({ ...phone, locale: "en-US" });
    english.setDefaultTimeout(kTimeoutMs);
    await uploadPage(english, server);
    // before the check page's own test ends the check session
    if (screenshots) mkdirSync(screenshots, { recursive: true });
    await narrowPhone(browser, server, "en-US", "en");
    await narrowPhone(browser, server, "zh-CN", "zh-Hans");
    await checkPage(english, (page) => english.newCDPSession(page), server);
    const zh = await browser.newContext({ ...phone, locale: "zh-CN" });
    zh.setDefaultTimeout(kTimeoutMs);
    await chinese(zh, server);
    console.log("lan pages: ok");
  } finally {
    await browser.close();
    await server.stop();
  }
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(new URL(import.meta.url).pathname)) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
