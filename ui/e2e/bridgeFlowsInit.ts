// Injected before the app's script for the bridge flows: the shell's commands and the bridge
// commands of the scenario that the flow put in __VOKTA_BRIDGE_SCENARIO__.
import { createBridgeDouble } from "../src/testing/bridgeDouble";
import { kDesktopCapabilities } from "../src/testing/desktopCapabilities";
import { bridgeCommands, type BridgeScenario } from "./bridgeDouble";
import { cloudCommands } from "./cloudDouble";

declare global {
  interface Window {
    __VOKTA_BRIDGE_SCENARIO__?: BridgeScenario;
  }
}

const double = createBridgeDouble("main", {
  platform_capabilities: () => kDesktopCapabilities,
  app_version: () => "0.10.3100",
  ...cloudCommands(),
  ...bridgeCommands(window.__VOKTA_BRIDGE_SCENARIO__ ?? {}, (event, payload) => double.fire(event, payload)),
});

Object.defineProperty(window, "__VOKTA_IPC__", { value: double.bridge, configurable: false });
Object.defineProperty(window, "__VOKTA_TEST_CALLS__", { value: double.calls, configurable: false });
