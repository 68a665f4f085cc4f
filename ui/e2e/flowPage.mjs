// A fresh page of an end-to-end flow: the bridge double's script (and the flow's storage set-up)
// before the app's, the app loaded past its splash, and the page's uncaught errors collected.
export async function openFlowPage(context, origin, script, pages) {
  const page = await context.newPage();
  page.setDefaultTimeout(20000);
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.addInitScript({ content: script });
  await page.goto(origin);
  await page.getByTestId("view-home").waitFor();
  await page.locator("#vt-splash").waitFor({ state: "detached" });
  pages.push({ page, errors });
  return page;
}
