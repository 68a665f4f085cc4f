// The LAN services end to end in a network namespace of the test's own (user namespace, no
// root): a veth interface with a test address and a default route. Inside it the host's adapter
// scan picks that interface, Chromium draws the upload session's QR code, zbarimg reads it back,
// the page it names connects and uploads an image into the cloud service double.
//   node e2e/lanNamespace.e2e.mjs --server <lan pages server program>
// Exits 77 (skipped) where user namespaces are not available.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { event, kChromiumArgs, startServer } from "./lanPages.e2e.mjs";
import { until } from "./waits.mjs";

const self = fileURLToPath(import.meta.url);
const option = (name) => {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? resolve(process.argv[at + 1]) : undefined;
};
const serverProgram = option("--server");
assert.ok(serverProgram, "usage: lanNamespace.e2e.mjs --server <program>");
const kTestAddress = "10.77.0.2";
const kPng = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");

// Run inside the new namespaces: loopback for the cloud double, the veth pair, sysfs of this
// namespace so the interface types are its own.
const kNamespaceScript = `set -e
export PATH="$PATH:/usr/sbin:/sbin"
ip link set lo up
ip link add veth-lan type veth peer name veth-peer
mount -t sysfs sysfs /sys
ip addr add ${kTestAddress}/24 dev veth-lan
ip link set veth-lan up
ip link set veth-peer up
ip route add default via 10.77.0.1 dev veth-lan
exec "$@"
`;

async function inside() {
  const server = await startServer(serverProgram, ["--host"]);
  const { head } = server;
  assert.equal(head.interfaceId, "veth-lan", "the scan picks the namespace's interface");
  assert.ok(head.uploadUrl.startsWith(`http://${kTestAddress}:${head.port}/?t=`), head.uploadUrl);
  const folder = await mkdtemp(join(tmpdir(), "vokta-lan-netns-"));
  const browser = await chromium.launch({
    executablePath: process.env.VOKTA_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    chromiumSandbox: false,
    args: kChromiumArgs,
  });
  try {
    const context = await browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });
    context.setDefaultTimeout(20000);
    const page = await context.newPage();

    // The QR code as the web app shows it: the SVG as a picture on white, read back by zbarimg.
    const picture = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(head.qrSvg)}`;
    await page.setContent(`<body style="margin:0;background:#fff"><img id="qr" width="330" height="330" src="${picture}"></body>`);
    await until("the QR code's picture", () => page.evaluate(() => document.getElementById("qr").complete));
    const shot = join(folder, "qr.png");
    await writeFile(shot, await page.locator("#qr").screenshot());
    const read = execFileSync("zbarimg", ["--raw", "-q", shot], { encoding: "utf8" }).trim();
    assert.equal(read, head.uploadUrl);

    // The address read from the code opens the page, which connects and uploads.
    await page.goto(read);
    await server.until(event("vokta://lan-upload", { phase: "connected", token: head.upload }), "connected");
    await page.setInputFiles("#files", [{ name: "netns.png", mimeType: "image/png", buffer: kPng }]);
    const [done] = await server.until(event("vokta://lan-upload", { phase: "done", token: head.upload }), "done");
    assert.ok(done.payload.basemap.id, "the cloud double made a base map");
    await until("the upload's row marked done", () => page.evaluate(() => document.querySelector("#list li .st")?.textContent === "Done"));
    console.log(`lan namespace: ok (${read})`);
  } finally {
    await browser.close();
    await server.stop();
    await rm(folder, { recursive: true, force: true });
  }
}

function outside() {
  const probe = spawnSync("unshare", ["-rn", "true"]);
  if (probe.status !== 0) {
    console.log("skipped: user namespaces are not available here");
    process.exit(77);
  }
  const ran = spawnSync("unshare", ["-rnm", "sh", "-c", kNamespaceScript, "sh", process.execPath, self, "--inside", "--server", serverProgram], {
    stdio: "inherit",
    timeout: 120000,
  });
  process.exit(ran.status ?? 1);
}

if (process.argv.includes("--inside")) {
  inside().catch((error) => {
    console.error(error);
    process.exit(1);
  });
} else {
  outside();
}
