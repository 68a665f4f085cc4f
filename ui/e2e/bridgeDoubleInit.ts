// Injected before the app's script: the bridge double stands in for the desktop program, with
// answers for the commands the shell calls at start.
import { createBridgeDouble, type CommandHandler } from "../src/testing/bridgeDouble";
import { kDesktopCapabilities } from "../src/testing/desktopCapabilities";
import { bridgeScreensCommands } from "./bridgeScreensDouble";
import { cloudCommands } from "./cloudDouble";
import { cursorLinkCommands } from "./cursorLinkDouble";
import { diagnosticsCommands } from "./diagnosticsDouble";
import { localProfileCommands } from "./localProfileDouble";

const double = createBridgeDouble("main", {
  platform_capabilities: () => kDesktopCapabilities,
  app_version: () => "0.10.3100",
  device_snapshot: () => ({
    state: "connected",
    phones: [{ name: "Pixel 8", platformId: "usb:1-2", vid: 6353, pid: 11520, serial: "A1" }],
    bridges: [],
    primaryPlatformId: "usb:1-2",
  }),
  ...cloudCommands(),
  ...cursorLinkCommands((event, payload) => double.fire(event, payload)),
  ...diagnosticsCommands(),
  ...localProfileCommands(),
  // after the device snapshot: a page set up with a bridge lists it instead of the phone
  ...bridgeScreensCommands(),
  // No engine runs: the native side answers a payload its decoder accepts with this.
  runtime_engine_load: () => {
    throw "engine_not_running";
  },
  // a flow's own answers, set by a script that runs before this one
  ...((window as { __VOKTA_E2E_ANSWERS__?: Record<string, CommandHandler> }).__VOKTA_E2E_ANSWERS__ ?? {}),
});

Object.defineProperty(window, "__VOKTA_IPC__", { value: double.bridge, configurable: false });
Object.defineProperty(window, "__VOKTA_TEST_CALLS__", { value: double.calls, configurable: false });
Object.defineProperty(window, "__VOKTA_TEST_FIRE__", { value: double.fire, configurable: false });
