// Pages of one end-to-end flow over a bridge double built from `entry`: each page gets the
// double's scenario in a window variable, the language and the unlocked Diagnostics view, and its
// page errors are kept for `close`, which asks that there were none.
import assert from "node:assert/strict";
import { build } from "esbuild";

export async function scenarioPages(context, origin, entry, scenarioVariable) {
  const bundle = await build({ entryPoints: [entry], bundle: true, write: false, format: "iife", target: "es2022" });
  const init = bundle.outputFiles[0].text;
  const pages = [];
  const open = async (scenario, language = "en") => {
    const page = await context.newPage();
    page.setDefaultTimeout(20000);
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    const setup = `window.${scenarioVariable} = ${JSON.stringify(scenario)};
      localStorage.setItem("vokta.language", ${JSON.stringify(language)});
      localStorage.setItem("vokta.diagnosticsUnlocked", "1");`;
    await page.addInitScript({ content: `${setup}\n${init}` });
    await page.goto(origin);
    await page.getByTestId("view-home").waitFor();
    await page.locator("#vt-splash").waitFor({ state: "detached" });
    pages.push({ page, errors });
    return page;
  };
  const close = async () => {
    for (const { page, errors } of pages) {
      assert.deepEqual(errors, []);
      await page.close();
    }
  };
  return { open, close };
}
