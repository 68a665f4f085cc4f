// Injected before the app's script for the LAN connectivity flows: the shell's and the phone-link
// commands, with the LAN and firewall commands of the scenario in __VOKTA_LAN_SCENARIO__.
import { createBridgeDouble } from "../src/testing/bridgeDouble";
import { cloudCommands } from "./cloudDouble";
import { cursorLinkCommands } from "./cursorLinkDouble";
import { lanConnectivityCommands, type LanScenario } from "./lanConnectivityDouble";

declare global {
  interface Window {
    __VOKTA_LAN_SCENARIO__?: LanScenario;
  }
}

const double = createBridgeDouble("main", {
  platform_capabilities: () => ({
    platform: "windows",
    arch: "x86_64",
    needsDriverActivation: false,
    hasNativeTrafficLights: false,
    windowControls: "custom",
    hasTray: true,
    supportsGlobalHotkeys: true,
  }),
  app_version: () => "0.10.3100",
  ...cloudCommands(),
  ...cursorLinkCommands((event, payload) => double.fire(event, payload)),
  temp_log_storage_stats: () => ({ totalBytes: 1536, fileCount: 2, categories: [] }),
  diagnostics_journal: () => [],
  ...lanConnectivityCommands(window.__VOKTA_LAN_SCENARIO__ ?? "missing"),
});

Object.defineProperty(window, "__VOKTA_IPC__", { value: double.bridge, configurable: false });
Object.defineProperty(window, "__VOKTA_TEST_CALLS__", { value: double.calls, configurable: false });
