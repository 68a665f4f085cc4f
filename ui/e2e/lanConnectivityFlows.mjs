// The LAN connectivity screens of the end-to-end run over the recorded LAN and firewall answers:
// the Diagnostics card before and after a repair of both ports, the port banners of the phone-app
// page and the pairing dialog on a machine whose block rule holds both ports, and the card in
// both languages.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { scenarioPages } from "./scenarioPages.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const answers = createRequire(import.meta.url)("./fixtures/lan-connectivity-answers.json");

const callsOf = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);
const textOf = async (locator) => (await locator.textContent())?.trim();

export async function lanConnectivityFlows(context, origin, out, expectHanGlyphs) {
  const { open, close } = await scenarioPages(context, origin, join(here, "lanConnectivityDoubleInit.ts"), "__VOKTA_LAN_SCENARIO__");
  const card = (page) => page.getByTestId("lan-connectivity");
  // The card is taller than the window; a tall window lets its picture show all of it.
  const shoot = async (page, name) => {
    await page.setViewportSize({ width: 1280, height: 2400 });
    await card(page).screenshot({ path: join(out, name) });
    await page.setViewportSize({ width: 1280, height: 800 });
  };
  const port = (page, protocol, verdict) => page.locator(`[data-testid="lan-connectivity-port-${protocol}"][data-verdict="${verdict}"]`);

  // No allow rule on the private network: one repair for both ports as administrator, the plan's
  // fingerprint handed to the repair, and the report after it lets both in.
  {
    const page = await open("missing", "en");
    await page.getByTestId("nav-diagnostics").click();
    await port(page, "tcp", "missing_allow").waitFor();
    await port(page, "udp", "missing_allow").waitFor();
    assert.equal(await textOf(page.getByTestId("lan-connectivity-fingerprint")), answers.missing.inspectionFingerprint);
    assert.equal(await page.getByTestId("lan-connectivity-candidate").count(), 2);
    assert.equal(await textOf(page.getByTestId("lan-connectivity-no-rules")), "No rule applies to this program on this network.");
    assert.equal(await textOf(page.getByTestId("lan-connectivity-repair")), "Check and fix TCP + UDP as administrator");
    await shoot(page, "lan-connectivity-missing-en.png");
    await page.getByTestId("lan-connectivity-repair").click();
    await page.getByTestId("lan-connectivity-last-repair").getByText("Last repair (TCP + UDP): rules updated and checked").waitFor();
    assert.deepEqual(await callsOf(page, "firewall_repair_plan"), [{ interfaceId: answers.candidates.selectedInterfaceId, protocols: ["tcp", "udp"] }]);
    assert.deepEqual(await callsOf(page, "firewall_repair"), [
      { interfaceId: answers.candidates.selectedInterfaceId, protocols: ["tcp", "udp"], expectedPlanFingerprint: answers.plan.planFingerprint },
    ]);
    await port(page, "tcp", "rules_allow").waitFor();
    assert.deepEqual(await page.getByTestId("lan-connectivity-rule").locator("td:first-child").allTextContents(), ["Vokta.Lan.Tcp"]);
    assert.equal(await page.getByTestId("lan-connectivity-repair").count(), 0);
    await page.getByTestId("nav-app").click();
    await page.getByTestId("phone-install").waitFor();
    assert.equal(await page.getByTestId("firewall-banner-tcp").count(), 0);
  }

  // An old build's block rule: the banners say so with the manual steps and offer no repair.
  {
    const page = await open("blocked", "en");
    await page.getByTestId("nav-app").click();
    const tcp = page.locator('[data-testid="firewall-banner-tcp"][data-verdict="blocked_explicit"]');
    await tcp.waitFor();
    assert.equal(
      await textOf(tcp.getByTestId("firewall-banner-message")),
      "Windows Firewall is explicitly blocking Vokta from receiving connections on this network.",
    );
    assert.equal(await tcp.getByTestId("firewall-banner-repair").count(), 0);
    await page.getByTestId("phone-pair").click();
    const udp = page.getByTestId("pair-dialog").locator('[data-testid="firewall-banner-udp"][data-verdict="blocked_explicit"]');
    await udp.waitFor();
    await page.getByTestId("pair-dialog").screenshot({ path: join(out, "pairing-firewall-en.png") });
    await page.getByTestId("pair-close").click();
    await page.getByTestId("nav-diagnostics").click();
    await port(page, "udp", "blocked_explicit").waitFor();
    const rules = page.getByTestId("lan-connectivity-rule");
    assert.deepEqual(await rules.locator("td:first-child").allTextContents(), ["Vokta (old build)", "Game streaming"]);
    assert.deepEqual(await rules.evaluateAll((rows) => rows.map((r) => r.dataset.match)), ["matches", "indeterminate"]);
    await shoot(page, "lan-connectivity-en.png");
  }

  {
    const page = await open("blocked", "zh-Hans");
    await page.getByTestId("nav-diagnostics").click();
    await port(page, "tcp", "blocked_explicit").waitFor();
    const cdp = await context.newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    await expectHanGlyphs(page, cdp, ['[data-testid="lan-connectivity"] .vt-card-title', '[data-testid="lan-connectivity-repair"]']);
    await shoot(page, "lan-connectivity-zh-Hans.png");
  }

  await close();
}
