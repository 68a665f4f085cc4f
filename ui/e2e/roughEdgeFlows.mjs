// What a new user meets without USB access, without the cloud and in a pairing's first second:
// the USB page's access notice, Home and Profiles offline, and the pairing dialog preparing its
// code, each on a page of its own with its own answers, with screenshots in both languages.
import assert from "node:assert/strict";
import { join } from "node:path";
import { openFlowPage } from "./flowPage.mjs";

// Answers the flows give before the bridge double's own; each is a script's source text.
const kNoUsbAccess = `device_snapshot: () => ({
    state: "disconnected", phones: [], bridges: [], others: [], primaryPlatformId: null, deviceCount: 3, phoneCount: 0,
    usbAccess: { listed: 3, denied: 3, unopened: 0, folders: [], nothingReadable: true },
  }),`;
const kUnreachable = `...Object.fromEntries(["session_bootstrap", "session_ensure", "profiles_list", "profile_templates_list",
    "profile_share_codes_redeemed", "profile_share_codes_mine", "basemaps_list"].map((name) => [name, () => {
    throw { code: "network_error", status: null, traceId: null, developerMessage: "Couldn't connect to server" };
  }])),`;
const kSlowOffer = `cursor_link_start: () => new Promise(() => {}),`;

export async function roughEdgeFlows(context, initScript, origin, out) {
  const pages = [];
  const open = (language, answers) =>
    openFlowPage(
      context,
      origin,
      `localStorage.setItem("vokta.language", ${JSON.stringify(language)});
      window.__VOKTA_E2E_ANSWERS__ = { ${answers} };
      ${initScript}`,
      pages,
    );

  for (const language of ["en", "zh-Hans"]) {
    const usb = await open(language, kNoUsbAccess);
    await usb.getByTestId("nav-usb").click();
    await usb.getByTestId("usb-access-rule").waitFor();
    if (language === "en") {
      assert.match(await usb.getByTestId("usb-access-denied").textContent(), /^Permission denied on 3 of 3 USB devices/);
    }
    await usb.screenshot({ path: join(out, `usb-no-access-${language}.png`) });

    const offline = await open(language, kUnreachable);
    // the notice says "waiting" until the cloud's calls have failed
    await offline.getByTestId("home-library").locator('[data-testid="cloud-reach"][data-reach="unreachable"]').waitFor();
    assert.equal(await offline.getByTestId("cloud-reach").getAttribute("data-reach"), "unreachable");
    await offline.screenshot({ path: join(out, `home-offline-${language}.png`) });
    await offline.getByTestId("nav-library").click();
    await offline.getByTestId("library-screen").getByTestId("cloud-reach").waitFor();
    await offline.screenshot({ path: join(out, `profiles-offline-${language}.png`) });

    const pairing = await open(language, kSlowOffer);
    await pairing.getByTestId("nav-app").click();
    await pairing.getByTestId("phone-pair").click();
    await pairing.getByTestId("pair-preparing").waitFor();
    assert.equal(await pairing.getByTestId("pair-qr").count(), 0);
    await pairing.screenshot({ path: join(out, `pairing-first-second-${language}.png`) });
  }
  for (const { page, errors } of pages) {
    assert.deepEqual(errors, [], "uncaught errors in the rough-edge flows");
    await page.close();
  }
}
