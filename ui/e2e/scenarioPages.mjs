// Pages of one end-to-end flow over a bridge double built from `entry`: each page gets the
// double's scenario in a window variable, the language and the unlocked Diagnostics view, and its
// page errors are kept for `close`, which asks that there were none.
import assert from "node:assert/strict";
import { build } from "esbuild";
import { openFlowPage } from "./flowPage.mjs";

export async function scenarioPages(context, origin, entry, scenarioVariable) {
  const bundle = await build({ entryPoints: [entry], bundle: true, write: false, format: "iife", target: "es2022" });
  const init = bundle.outputFiles[0].text;
  const pages = [];
  const open = (scenario, language = "en") => {
    const setup = `window.${scenarioVariable} = ${JSON.stringify(scenario)};
      localStorage.setItem("vokta.language", ${JSON.stringify(language)});
      localStorage.setItem("vokta.diagnosticsUnlocked", "1");`;
    return openFlowPage(context, origin, `${setup}\n${init}`, pages);
  };
  const close = async () => {
    for (const { page, errors } of pages) {
      assert.deepEqual(errors, []);
      await page.close();
    }
  };
  return { open, close };
}
