// What the desktop program answers to platform_capabilities on this system, for the web app's
// tests and the browser runs' doubles alike.
export const kDesktopCapabilities = {
  platform: "linux",
  arch: "x86_64",
  needsDriverActivation: false,
  hasNativeTrafficLights: false,
  windowControls: "custom",
  hasTray: false,
  supportsGlobalHotkeys: false,
};
