// English texts, one table per namespace.
import { bridgeEn } from "./bridgeEn";
import { editorEn } from "./editorEn";
import { diagnosticsEn } from "./diagnosticsEn";
import { usbEn } from "./usbEn";
import { cloudEn } from "./cloudEn";
import { cursorLinkEn } from "./cursorLinkEn";
import { lanEn } from "./lanEn";
import { firewallEn } from "./firewallEn";
import { mappingEn } from "./mappingEn";

// Texts written the same in every language.
export const kSizeUnits = { bytes: "B", kb: "KB", mb: "MB", gb: "GB" };
// The namespaces of the screens that come with their own subsystems.
export const kScreenNamespaces = {
  home: {},
  usb: {},
  library: {},
  inbox: {},
  app: {},
  diagnostics: {},
  auth: {},
  runtime: {},
  update: {},
};

export const en = {
  common: {
    appName: "Vokta",
    version: "v{{version}}",
    language: { label: "Language", en: "English", "zh-Hans": "简体中文" },
    tempLogs: {
      eyebrow: "LOCAL STORAGE",
      title: "Temporary log space",
      simpleTitle: "Temporary files",
      description: "Space used by app logs and diagnostic traces. Clearing only resets these log files; settings, profiles and cached images are kept.",
      calculating: "Calculating…",
      unavailable: "Unavailable",
      fileCount_one: "{{count}} log file",
      fileCount_other: "{{count}} log files",
      refresh: "Refresh",
      clear: "Clear temporary logs",
      clearSimple: "Clear",
      clearing: "Clearing…",
      safeNote: "Active log files stay writable after cleanup.",
      cleared: "Reclaimed {{size}} from {{count}} files. A fresh log session is ready.",
      clearedSimple: "Cleared {{size}}.",
      partial: "Reclaimed {{size}}, but {{count}} files could not be cleared.",
      error: "Could not read or clear the log folders. Try again.",
      units: kSizeUnits,
      categories: {
        appLogs: "App and session logs",
        ioTrace: "Input/output trace",
        runtimePerf: "Runtime performance",
        aimingDebug: "Aiming debug",
        rawTests: "Raw-coordinate tests",
        diagnostics: "Diagnostic exports",
      },
    },
  },
  nav: {
    home: "Home",
    usb: "USB Devices",
    library: "Profiles",
    inbox: "Inbox",
    app: "Phone App",
    diagnostics: "Diagnostics",
    editing: "EDITING",
    backToLibrary: "Back to Profiles",
  },
  titlebar: {
    states: { disconnected: "DISCONNECTED", unactivated: "NOT READY", ready: "READY", running: "MAPPING" },
    esp32: {
      label: "DI Dozavo",
      labelIphone: "DI Dozavo · iPhone",
      labelIpad: "DI Dozavo · iPad",
      absent: "BRIDGE OFFLINE",
      driverNeeded: "NEEDS DRIVER",
      detected: "BRIDGE READY",
      running: "MAPPING",
    },
    noDevice: "No device",
    settings: "Settings",
    settingsUpdate: "Settings — update available",
    help: "Help",
    window: { minimize: "Minimize", maximize: "Maximize", restore: "Restore", close: "Close" },
  },
  settings: {
    title: "Settings",
    tabs: { appearance: "Appearance", advanced: "Advanced", about: "About" },
    accent: "Accent color",
    accents: { green: "Green", cyan: "Cyan", amber: "Amber", magenta: "Magenta" },
    fontSize: "Font size",
    fontSizeLevel: "Level {{level}}",
    fontSizeHint: "Scales the whole interface. Takes effect immediately.",
    advanced: {
      fingerTrails: {
        title: "Finger trails",
        description: "Show the mapping window's virtual-touch trail overlay.",
        modes: { off: "Off", simple: "Simple", fancy: "Fancy" },
        notes: {
          off: "Off: the mapping window does not create the trail canvas.",
          simple: "Simple: draws short strokes and contact flashes with lower display cost.",
          fancy: "Fancy: uses colorful fading trails with a richer preview and higher display cost.",
        },
      },
    },
    about: {
      tagline: "Mobile-game keyboard & mouse mapping",
      currentVersion: "Current version",
      latestVersion: "Latest version",
      newAvailable: "New version available",
      website: "Website",
      checkUpdate: "Check for updates",
      checking: "Checking…",
      upToDate: "You're on the latest version.",
      checkError: "Check failed — try again.",
      diagnosticsUnlocked: "Diagnostics tab unlocked.",
    },
  },
  editor: {
    ...editorEn,
    leaveConfirm: {
      title: "Discard unsaved changes?",
      body: "You have unsaved edits to this profile. Leaving will discard them.",
      stay: "Keep editing",
      discard: "Discard",
    },
  },
  // the title bar's short help page
  help: {
    title: "Help",
    close: "Close",
    sections: {
      phone: {
        title: "Connect a phone",
        body: "Plug the Android phone in with its USB cable. Start session on Home switches it into accessory mode: accept the prompt on the phone. On Linux your user needs access to the phone's USB device through a udev rule; USB Devices says so and shows the rule when access is missing.",
      },
      play: {
        title: "Play",
        body: "Choose a mapping profile (Profile… on Home for a file, or one from Profiles), then Play. The mapping window takes keyboard and mouse while it has the focus; press Right Alt alone to hand the mouse to aiming, and again to free it.",
      },
      app: {
        title: "Phone App",
        body: "The companion app on the phone pairs with this PC over the local network (Phone App › Pair). Both must be on the same network; this PC listens on TCP port 8421 for the pages phones open and on UDP port 8422 for the app.",
      },
      cloud: {
        title: "Profiles and account",
        body: "Profiles and base maps are kept in your Vokta account; profile files on this computer work without the service. Inbox holds the screenshots that become base maps.",
      },
      trouble: {
        title: "When something does not work",
        body: "Diagnostics runs the USB diagnose and uploads logs for support. The logs are in the data folder, under logs.",
      },
    },
  },
  play: {
    phone: "{{name}} · {{platformId}}",
    noPhone: "No phone connected",
    onBridge: "Plays on the DI Dozavo bridge · {{port}}",
    bridgePhone: "the phone behind the DI Dozavo bridge ({{port}})",
    noBridgePort: "The DI Dozavo bridge is chosen but no port of it is ready: pick its port on the USB screen or wait until the probe answers",
    phoneLabel: "Phone",
    start: "Start session",
    profileLabel: "Profile…",
    profile: "Profile: {{name}}",
    untitled: "Untitled profile",
    noFile: "No file chosen",
    notProfile: 'Not a mapping profile: it has no "scenes" list',
    refused: "{{file}} was not loaded: {{reason}}",
    badPayload: "{{file}} was not loaded: Vokta cannot read this profile ({{message}})",
    badPayloadAt: "{{file}} was not loaded: Vokta cannot read the value in {{place}} ({{message}})",
    place: { scene: "scene {{number}}", namedScene: "scene {{number}} “{{name}}”", field: "field `{{field}}`", separator: ", " },
    play: "Play",
    stop: "Stop",
    status: { idle: "Idle", session: "Session running", playing: "Playing", error: "Error: {{code}}" },
  },
  ...kScreenNamespaces,
  app: { ...kScreenNamespaces.app, ...firewallEn },
  ...cloudEn,
  ...cursorLinkEn,
  usb: usbEn,
  bridge: bridgeEn,
  diagnostics: diagnosticsEn,
  mapping: mappingEn,
  ...lanEn,
};

export type Tables = typeof en;
