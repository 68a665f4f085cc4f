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

// A page scrolls inside the main area; the viewport grows to the page's height while `shoot` takes
// its pictures, so that they show the page whole and each element in one piece.
export async function withWholePage(page, testId, shoot) {
  const viewport = page.viewportSize();
  const height = await page.evaluate((id) => {
    const column = document.querySelector(`[data-testid="${id}"]`);
    const scroller = column.closest(".vt-view").parentElement;
    return Math.ceil(scroller.scrollHeight + scroller.getBoundingClientRect().top + 40);
  }, testId);
  await page.setViewportSize({ width: viewport.width, height: Math.max(viewport.height, height) });
  try {
    await shoot();
  } finally {
    await page.setViewportSize(viewport);
  }
}

export async function wholePageShot(page, path, testId = "diagnostics-page") {
  await withWholePage(page, testId, () => page.screenshot({ path, fullPage: true }));
}
