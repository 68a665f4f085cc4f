// The import rules of the web app, checked by scripts/folder-rules.mjs (npm run lint). The order
// of the folders and the rules between whole folders live there; these are the rules on single
// imports.
const kFoundation = "(ipc|ui|i18n|base|profile|assets)";

module.exports = {
  forbidden: [
    {
      name: "foundation-imports-no-feature",
      comment: "base/ and profile/ (and the bridge to the desktop, the primitives, the texts) serve every feature and know none",
      severity: "error",
      from: { path: `^src/${kFoundation}/`, pathNot: "\\.test\\.tsx?$" },
      to: { path: "^src/[^/]+/", pathNot: [`^src/${kFoundation}/`, "^src/testing/"] },
    },
    {
      name: "no-sibling-internals",
      comment: "a folder reaches another feature only through that folder's index.ts",
      severity: "error",
      from: { path: "^src/([^/]+)/", pathNot: ["\\.test\\.tsx?$", "/testing/"] },
      to: {
        path: "^src/[^/]+/",
        pathNot: ["^src/$1/", `^src/${kFoundation}/`, "^src/testing/", "^src/[^/]+/index\\.ts$"],
      },
    },
    {
      name: "nothing-imports-the-root",
      comment: "app/ is the root: it starts the app and nothing imports it",
      severity: "error",
      from: { path: "^src/", pathNot: ["^src/app/", "^src/main\\.tsx$", "^src/testing/", "\\.test\\.tsx?$"] },
      to: { path: "^src/app/" },
    },
    {
      name: "no-test-code-in-the-app",
      severity: "error",
      from: { path: "^src/", pathNot: ["\\.test\\.tsx?$", "/testing/"] },
      to: { path: ["\\.test\\.tsx?$", "^src/testing/", "/testing/"] },
    },
  ],
  options: {
    tsConfig: { fileName: "tsconfig.json" },
    doNotFollow: { path: "node_modules" },
    exclude: { path: "^(node_modules|dist)/" },
  },
};
