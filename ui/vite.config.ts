import { defineConfig } from "vitest/config";

// The bundle is embedded into the desktop program, which serves it under its own origin: one
// script, one stylesheet, no inline code (the page's content security policy allows none).
export default defineConfig({
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "jsdom",
    setupFiles: ["src/testing/setup.ts"],
    // a deadline for a stuck test, generous for a shared, busy build machine
    testTimeout: 20000,
  },
});
