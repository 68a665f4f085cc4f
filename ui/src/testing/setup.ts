// Every test starts with empty storage, no bridge and no rendered tree; boot lines stay off
// the test output.
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { resetDiagnosticsUnlockForTesting } from "../base/diagnosticsUnlock";
import { resetSplashForTesting } from "../base/splash";
import { flashStore } from "../bridge";
import { setBridgeForTesting } from "../ipc/bridge";
import { setLibraryNotice } from "../library";
import { connectionStore } from "../base/connectionStore";

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  window.localStorage.clear();
  resetDiagnosticsUnlockForTesting();
  resetSplashForTesting();
  connectionStore.reset();
  flashStore.reset();
  setLibraryNotice(null);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  setBridgeForTesting(undefined);
});
