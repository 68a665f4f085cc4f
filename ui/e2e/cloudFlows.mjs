// The account, library, inbox and guide flows of the end-to-end run, over the bridge double's
// recorded cloud answers, with screenshots of each screen in the current language.
import assert from "node:assert/strict";
import { join } from "node:path";

const kGuideBudget = 800 * 1024;

const callsOf = (page, command) => page.evaluate((name) => window.__VOKTA_TEST_CALLS__.filter((c) => c.command === name).map((c) => c.args), command);

async function closeDialog(page) {
  await page.keyboard.press("Escape");
  await page.getByRole("dialog").waitFor({ state: "detached" });
}

// Walks every flow once, in English, checking what each sends and shows.
export async function cloudFlows(page, out) {
  const byId = (id) => page.getByTestId(id);

  // Sign in by user name: the merged data is reported and the account is shown masked.
  await byId("open-account").click();
  await byId("signin-screen").waitFor();
  await byId("auth-method-username").click();
  await byId("auth-username").fill("ga_abcdefgh");
  await byId("auth-password").fill("secret-pass-1");
  await page.screenshot({ path: join(out, "signin-en.png") });
  await byId("auth-submit").click();
  await byId("account-username").getByText("ga_abcd***h").waitFor();
  assert.equal(await byId("account-email").locator(".vt-mono").textContent(), "pla********ple.com");
  assert.deepEqual(await callsOf(page, "auth_login_username"), [{ args: { username: "ga_abcdefgh", password: "secret-pass-1", language: "en-US" } }]);
  await page.screenshot({ path: join(out, "account-en.png") });
  await closeDialog(page);

  // The library, reloaded for the signed-in identity.
  await byId("nav-library").click();
  await byId("profile-card-prf_ranked").waitFor();
  assert.equal(await byId("profile-card-prf_ranked").getAttribute("data-active"), "true");
  await page.screenshot({ path: join(out, "library-en.png") });

  // A profile from a template: the incompatible one is marked, the other imported.
  await byId("library-new").click();
  await byId("new-from-template").click();
  await byId("template-browser").waitFor();
  await byId("template-moba-next").getByText("Needs a newer app").waitFor();
  await byId("template-arena-classic").click();
  await byId("template-view").waitFor();
  await page.screenshot({ path: join(out, "templates-en.png") });
  await byId("template-import-name").fill("  My arena ");
  await byId("template-import").click();
  await byId("guide-panel").waitFor();
  await byId("library-notice").getByText("This profile is made for iOS.").waitFor();
  assert.deepEqual(await callsOf(page, "profile_template_import"), [{ args: { slug: "arena-classic", name: "My arena", language: "en-US" } }]);

  // A share code, typed loosely.
  await byId("nav-library").click();
  await byId("library-new").click();
  await byId("new-from-share").click();
  await byId("redeem-code").fill("AB3D EF4G-HJ5K IO");
  assert.equal(await byId("redeem-code").inputValue(), "ab3d-ef4g-hj5k");
  await page.screenshot({ path: join(out, "redeem-en.png") });
  await byId("redeem-submit").click();
  await byId("guide-panel").waitFor();
  assert.deepEqual(await callsOf(page, "profile_share_code_redeem"), [{ args: { code: "ab3def4ghj5k", name: "", language: "en-US" } }]);

  // An image into the inbox through the file picker.
  await byId("nav-inbox").click();
  await byId("basemap-bm_lobby").waitFor();
  const png = await page.evaluate(() => {
    const canvas = document.createElement("canvas");
    canvas.width = 640;
    canvas.height = 360;
    const context = canvas.getContext("2d");
    context.fillStyle = "#0ea5e9";
    context.fillRect(0, 0, 640, 360);
    return canvas.toDataURL("image/png").split(",")[1];
  });
  await byId("inbox-file-input").setInputFiles({ name: "arena-shot.png", mimeType: "image/png", buffer: Buffer.from(png, "base64") });
  await byId("inbox-upload-rows").getByText("Uploaded").waitFor();
  await byId("basemap-bm_up1").getByText("arena-shot.png").waitFor();
  const [upload] = await callsOf(page, "basemap_upload");
  assert.deepEqual({ ...upload.args, dataBase64: undefined }, { dataBase64: undefined, filename: "arena-shot.png", source: "desktop_file", language: "en-US" });
  assert.equal(upload.args.dataBase64, png);
  await page.screenshot({ path: join(out, "inbox-en.png") });

  // A guide image for the ranked profile's scene, within its byte budget.
  await byId("nav-library").click();
  await byId("profile-edit-prf_ranked").click();
  await byId("guide-panel").waitFor();
  await byId("guide-generate-scene").click();
  const task = byId("guide-task-scn_main:bm_lobby");
  await task.and(page.locator("[data-state=done]")).waitFor();
  const guideUpload = (await callsOf(page, "basemap_upload")).find((c) => c.args.source === "guide_generated");
  assert.equal(guideUpload.args.filename, "guide-bm_lobby.webp");
  const bytes = Buffer.from(guideUpload.args.dataBase64, "base64");
  assert.ok(bytes.length > 0 && bytes.length <= kGuideBudget, `the guide has ${bytes.length} bytes`);
  assert.equal(bytes.subarray(8, 12).toString("latin1"), "WEBP");
  const size = await page.evaluate(async (data) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/webp;base64,${data}`)).blob());
    return [bitmap.width, bitmap.height];
  }, guideUpload.args.dataBase64);
  assert.deepEqual(size, [1024, 461]);
  assert.equal(await task.locator(".vt-err").count(), 0);
  await byId("guide-status").and(page.locator("[data-status=latest]")).waitFor();
  await page.screenshot({ path: join(out, "guide-en.png") });
  await byId("guide-save").click();
  await byId("guide-message").getByText("Saved.").waitFor();
  const [save] = await callsOf(page, "profile_save");
  assert.equal(save.args.config.scenes[0].guideImages.length, 1);
  assert.equal(save.args.config.minClientVersion, "0.10.3001");
}

// The same screens again, in the language now in force, for their screenshots.
export async function cloudScreens(page, out, suffix) {
  const byId = (id) => page.getByTestId(id);
  await byId("open-account").click();
  await byId("account-username").waitFor();
  await page.screenshot({ path: join(out, `account-${suffix}.png`) });
  // signed out for the sign-in screen's picture, then in again
  await byId("account-sign-out").click();
  await byId("signin-screen").waitFor();
  await byId("auth-method-username").click();
  await byId("auth-username").fill("ga_abcdefgh");
  await byId("auth-password").fill("secret-pass-1");
  await page.screenshot({ path: join(out, `signin-${suffix}.png`) });
  await byId("auth-submit").click();
  await byId("account-username").waitFor();
  await closeDialog(page);
  await byId("nav-library").click();
  await byId("profile-card-prf_ranked").waitFor();
  await page.screenshot({ path: join(out, `library-${suffix}.png`) });
  await byId("library-new").click();
  await byId("new-from-template").click();
  await byId("template-arena-classic").click();
  await byId("template-view").waitFor();
  await page.screenshot({ path: join(out, `templates-${suffix}.png`) });
  await closeDialog(page);
  await byId("library-new").click();
  await byId("new-from-share").click();
  await byId("redeem-code").fill("ab3def4ghj5k");
  await page.screenshot({ path: join(out, `redeem-${suffix}.png`) });
  await closeDialog(page);
  await byId("nav-inbox").click();
  await byId("basemap-bm_lobby").waitFor();
  await page.screenshot({ path: join(out, `inbox-${suffix}.png`) });
  await byId("nav-library").click();
  await byId("profile-edit-prf_ranked").click();
  await byId("guide-status").waitFor();
  await page.screenshot({ path: join(out, `guide-${suffix}.png`) });
  await byId("nav-home").click();
  await byId("view-home").waitFor();
}
