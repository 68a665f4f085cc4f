// Injected before the app's script for the driver flows: the shell's commands and the driver
// commands of the scenario that the flow put in __VOKTA_DRIVER_SCENARIO__.
import { createBridgeDouble } from "../src/testing/bridgeDouble";
import { cloudCommands } from "./cloudDouble";
import { driverCommands, type DriverScenario } from "./driverDouble";

declare global {
  interface Window {
    __VOKTA_DRIVER_SCENARIO__?: DriverScenario;
  }
}

const double = createBridgeDouble("main", {
  app_version: () => "0.10.3100",
  ...cloudCommands(),
  temp_log_storage_stats: () => ({ totalBytes: 1536, fileCount: 2, categories: [] }),
  ...driverCommands(window.__VOKTA_DRIVER_SCENARIO__ ?? {}),
});

Object.defineProperty(window, "__VOKTA_IPC__", { value: double.bridge, configurable: false });
Object.defineProperty(window, "__VOKTA_TEST_CALLS__", { value: double.calls, configurable: false });
