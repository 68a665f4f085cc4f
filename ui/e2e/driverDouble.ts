// The driver commands of the bridge double for one scenario, answering with envelopes recorded
// from the driver helper on a simulated machine; commands named in `hold` answer only when the
// page's __VOKTA_RELEASE__ is called with their name.
import answers from "./fixtures/driver-answers.json";

type Args = Record<string, unknown>;

export interface DriverScenario {
  capabilities?: "windows" | "linux" | "reject";
  phoneState?: string;
  points?: "recorded" | "none" | "fail";
  plan?: "ready" | "blocked" | "unstaged" | "pending";
  bind?: "ok" | "pnputil_failed";
  subscribe?: string;
  cleanup?: "ok" | "fail";
  hold?: string[];
}

declare global {
  interface Window {
    __VOKTA_RELEASE__?: (command: string) => void;
  }
}

export const kPhone = { name: "Pixel 7", platformId: "usb:1-4", vid: 0x18d1, pid: 0x4ee7, serial: "28031FDH2000AB" };

const kEnvelopeTail = { helper_version: "0.10.3100", platform: "linux" };

function capabilities(kind: DriverScenario["capabilities"]) {
  const windows = kind !== "linux";
  return {
    platform: windows ? "windows" : "linux",
    arch: "x86_64",
    needsDriverActivation: windows,
    hasNativeTrafficLights: false,
    windowControls: "custom",
    hasTray: windows,
    supportsGlobalHotkeys: windows,
  };
}

function plan(kind: DriverScenario["plan"]) {
  const recorded = structuredClone(answers.plan) as Record<string, unknown>;
  if (kind === "blocked") {
    const verification = recorded.verification as Record<string, unknown>;
    verification.hardwareIdMatch = "fail";
    verification.passed = false;
    verification.failureReason = "hardware_id_not_in_inf";
    recorded.ready = false;
  }
  if (kind === "unstaged") delete recorded.packageZipPath;
  if (kind === "pending") {
    recorded.source = "server_pending";
    recorded.requestId = "req_5f2c9a";
    recorded.ready = false;
    delete recorded.packageZipPath;
    delete recorded.signatureStatus;
  }
  return recorded;
}

export function driverCommands(scenario: DriverScenario): Record<string, (args: Args) => unknown> {
  const waiting = new Map<string, () => void>();
  window.__VOKTA_RELEASE__ = (command) => {
    waiting.get(command)?.();
    waiting.delete(command);
  };
  const held = (command: string, answer: () => unknown) =>
    (scenario.hold ?? []).includes(command) ? new Promise((resolve) => waiting.set(command, () => resolve(answer()))) : answer();
  return {
    platform_capabilities: () => {
      if (scenario.capabilities === "reject") throw "platform capabilities unavailable";
      return capabilities(scenario.capabilities);
    },
    device_snapshot: () => ({
      state: scenario.phoneState === "ready" ? "ready" : "unactivated",
      phones: [
        { ...kPhone, manufacturer: "Google", product: "Pixel 7", state: scenario.phoneState ?? "unactivated", interfaces: [], recommendedInterface: null },
      ],
      bridges: [],
      others: [],
      primaryPlatformId: kPhone.platformId,
      deviceCount: 1,
      phoneCount: 1,
    }),
    check_aoa_support: () => ({ status: "cannot_open", version: null, reason: "winusb_not_bound" }),
    test_hid_keyboard: () => ({ ok: false, totalSteps: null, maxStepMicros: null, code: "hid_winusb_not_bound" }),
    driver_helper_inspect: () => answers.inspect,
    driver_list_recovery_points: () => {
      if (scenario.points === "fail") return { ok: false, error: { code: "state_dir_unreadable", message: "read_dir failed" }, ...kEnvelopeTail };
      if (scenario.points === "none") return { ok: true, data: { kind: "recovery_points", points: [] }, ...kEnvelopeTail };
      return answers.recovery_points;
    },
    driver_list_temp_drivers: () => answers.temp_drivers,
    driver_resolve_install_plan: () => plan(scenario.plan),
    driver_helper_bind: () => held("driver_helper_bind", () => (scenario.bind === "pnputil_failed" ? answers.pnputil_failed : answers.bind)),
    driver_helper_restore: () => held("driver_helper_restore", () => answers.restore),
    driver_cleanup_temp_drivers: () =>
      held("driver_cleanup_temp_drivers", () => (scenario.cleanup === "fail" ? { ok: false, ...kEnvelopeTail } : answers.cleanup)),
    driver_subscribe_notification: () => ({ status: scenario.subscribe ?? "subscribed" }),
    feedback_upload_logs: () => ({ objectKey: "feedback/2026/12/16/logs-7f3a.zip" }),
    diagnostics_journal: () => answers.journal,
    diagnostics_export: () => answers.export,
  };
}
