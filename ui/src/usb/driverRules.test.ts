import { describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { readinessOf } from "./accessoryProbe";
import { localTime } from "./texts";
import {
  bindableInterfaces,
  hex4,
  isValidEmail,
  listFromEnvelope,
  phoneNameFor,
  recoveryMetadata,
  recoveryPointFor,
  rowHardwareId,
  rowLabel,
  selectedInterface,
  splitInterfaces,
  uploadDescription,
} from "./driverRules";
import type { DeviceInterface, DriverInstallPlan, RecoveryPointEntry } from "./driverTypes";

const kNoFlags = { is_composite_parent: false, is_hub: false, is_hid_input: false, is_mass_storage: false, already_winusb: false };

function iface(id: string, change: Partial<DeviceInterface> = {}): DeviceInterface {
  return {
    instance_id: id,
    hardware_ids: [`${id}-hw`],
    class: null,
    current_service: null,
    current_inf: null,
    friendly_name: null,
    class_code: null,
    subclass: null,
    protocol: null,
    function_label: null,
    is_composite_parent: false,
    safety_flags: kNoFlags,
    recommendation: "unknown",
    dossier: { target: { hardware_id: `${id}-target` } },
    ...change,
  };
}

describe("interfaces offered by the panel", () => {
  const rec = (id: string, recommendation: DeviceInterface["recommendation"], change: Partial<DeviceInterface> = {}) =>
    iface(id, { recommendation, ...change });

  it.each([
    {
      name: "recommended ones are primary, the rest advanced",
      listed: [rec("mtp", "recommended"), rec("adb", "optional"), rec("cdc", "locked")],
      clicked: null,
      primary: ["mtp"],
      advanced: ["adb", "cdc"],
      selected: "mtp",
    },
    {
      name: "without a recommended one the optional ones are primary and the first is selected",
      listed: [rec("cdc", "locked"), rec("vendor1", "optional"), rec("vendor2", "optional"), rec("x", "unknown")],
      clicked: null,
      primary: ["vendor1", "vendor2"],
      advanced: ["cdc", "x"],
      selected: "vendor1",
    },
    {
      name: "a clicked advanced interface is selected",
      listed: [rec("mtp", "recommended"), rec("adb", "optional")],
      clicked: "adb",
      primary: ["mtp"],
      advanced: ["adb"],
      selected: "adb",
    },
    {
      name: "a clicked locked interface is never selected",
      listed: [rec("mtp", "recommended"), rec("cdc", "locked")],
      clicked: "cdc",
      primary: ["mtp"],
      advanced: ["cdc"],
      selected: "mtp",
    },
    {
      name: "a click on an interface no longer listed falls back to the first primary",
      listed: [rec("mtp", "recommended")],
      clicked: "gone",
      primary: ["mtp"],
      advanced: [],
      selected: "mtp",
    },
    {
      name: "composite parents and interfaces without a dossier are not bindable",
      listed: [rec("parent", "recommended", { is_composite_parent: true }), rec("bare", "recommended", { dossier: undefined }), rec("adb", "unknown")],
      clicked: null,
      primary: [],
      advanced: ["adb"],
      selected: null,
    },
  ])("$name", ({ listed, clicked, primary, advanced, selected }) => {
    const bindable = bindableInterfaces(listed);
    const split = splitInterfaces(bindable);
    expect(split.primary.map((i) => i.instance_id)).toEqual(primary);
    expect(split.advanced.map((i) => i.instance_id)).toEqual(advanced);
    expect(selectedInterface(bindable, split.primary, clicked)?.instance_id ?? null).toBe(selected);
  });
});

describe("a row's label and hardware id", () => {
  it.each([
    [
      { function_label: "MTP / PTP", class_code: "0x06" },
      { kind: "function", text: "MTP / PTP" },
    ],
    [{ class_code: "0xff" }, { kind: "class", name: "vendor", code: 255 }],
    [{ class_code: "0xdc" }, { kind: "class", name: "diagnostic", code: 220 }],
    [{ class_code: "0x0a" }, { kind: "class", name: "cdcData", code: 10 }],
    [{ class_code: "0x12" }, { kind: "unknown", code: "0x12" }],
    [{ class_code: null }, { kind: "unknown", code: null }],
  ])("%o is labelled %o", (change, label) => {
    expect(rowLabel(iface("i", change as Partial<DeviceInterface>))).toEqual(label);
  });

  it.each([
    [{}, "i-target"],
    [{ dossier: { target: { hardware_id: null } } }, "i-hw"],
    [{ dossier: undefined, hardware_ids: ["first", "second"] }, "first"],
    [{ dossier: undefined, hardware_ids: [] }, "i"],
  ])("%o shows hardware id %s", (change, shown) => {
    expect(rowHardwareId(iface("i", change as Partial<DeviceInterface>))).toBe(shown);
  });
});

describe("inspection ids", () => {
  it.each([
    [0x18d1, "18d1"],
    [0x4ee7, "4ee7"],
    [5, "0005"],
    [0, "0000"],
    [0xffff, "ffff"],
  ])("%i is asked for as %s", (id, text) => {
    expect(hex4(id)).toBe(text);
  });
});

describe("phones named by VID_ and PID_", () => {
  const phones = [
    { name: "Pixel 7", vid: 0x18d1, pid: 0x4ee7 },
    { name: "Galaxy", vid: 0x04e8, pid: 0x6860 },
  ];

  it.each([
    ["USB\\VID_18D1&PID_4EE7&MI_00", "Pixel 7"],
    ["usb\\vid_04e8&pid_6860&mi_01\\6&1", "Galaxy"],
    ["vokta_usb_18d1_4ee7_mi_00.inf", null],
    ["VOKTA_VID_18D1_PID_4EE7.INF", "Pixel 7"],
    ["USB\\VID_18D1&PID_4EE8", null],
    ["USB\\VID_18D&PID_4EE7", null],
    ["USB\\VID_18D1", null],
    ["", null],
    [null, null],
  ])("%s names %s", (text, name) => {
    expect(phoneNameFor(text, phones)).toBe(name);
  });

  const point = (change: Partial<RecoveryPointEntry>): RecoveryPointEntry => ({
    state_file: "s.json",
    instance_id: "USB\\VID_18D1&PID_4EE7&MI_00\\6&2C9E3F1&0&0000",
    saved_at: null,
    original_service: null,
    original_inf: null,
    installed_oem_inf: null,
    has_change: true,
    package_source: null,
    hardware_id: null,
    device_name: null,
    ...change,
  });

  it.each([
    {
      name: "the first changed point of the phone",
      points: [point({ state_file: "a", has_change: false }), point({ state_file: "b" }), point({ state_file: "c" })],
      found: "b",
    },
    { name: "the hardware id decides over the instance id", points: [point({ state_file: "a", hardware_id: "USB\\VID_04E8&PID_6860" })], found: null },
    { name: "the instance id when there is no hardware id", points: [point({ state_file: "a", hardware_id: "" })], found: "a" },
    { name: "another phone's point", points: [point({ state_file: "a", instance_id: "USB\\VID_04E8&PID_6860\\1" })], found: null },
  ])("banner: $name", ({ points, found }) => {
    expect(recoveryPointFor(points, phones[0])?.state_file ?? null).toBe(found);
  });
});

describe("the notification address", () => {
  const local = "a".repeat(64);
  const domainOf = (length: number) => `${"d".repeat(length - 4)}.com`;
  it.each([
    ["player@example.com", true],
    ["first.last@mail.example.cn", true],
    [`${local}@${domainOf(254 - 65)}`, true],
    [`${local}@${domainOf(255 - 65)}`, false],
    ["player@exa@mple.com", false],
    ["play er@example.com", false],
    ["player@example.com ", false],
    ["@example.com", false],
    ["player@.com", false],
    ["player@example.", false],
    ["player@example", false],
    ["", false],
  ])("%s is valid: %s", (address, valid) => {
    expect(isValidEmail(address)).toBe(valid);
  });

  it("counts the lengths the table claims", () => {
    expect(`${local}@${domainOf(254 - 65)}`).toHaveLength(254);
    expect(`${local}@${domainOf(255 - 65)}`).toHaveLength(255);
  });
});

const kPlan: DriverInstallPlan = {
  source: "cloud",
  packageKey: "drv_0123456789abcdef0123456789abcdef",
  targetHardwareId: "USB\\VID_18D1&PID_4EE7&MI_00",
  interface: { instanceId: "USB\\VID_18D1&PID_4EE7&MI_00\\6&1", hardwareId: "USB\\VID_18D1&PID_4EE7&MI_00", currentService: "WUDFWpdMtp" },
  recoveryPoint: { instanceId: "USB\\VID_18D1&PID_4EE7&MI_00\\6&1", hardwareId: "USB\\VID_18D1&PID_4EE7&MI_00" },
  verification: {
    infSha256: "pass",
    catSha256: "pass",
    packageSha256: "pass",
    hardwareIdMatch: "pass",
    authenticode: "skipped",
    passed: true,
    observedInfSha256: "aa",
    observedPackageSha256: "cc",
  },
  packageZipPath: "C:\\staged\\package.zip",
  ready: true,
};

// The description of a failed install before any plan, of interface "t".
const linesWithoutPlan = (hardwareId: string) => [
  "Driver activation error",
  "code=pnputil_failed",
  "phase=install",
  "phone=Pixel 7",
  "instanceId=t",
  `hardwareId=${hardwareId}`,
  "packageKey=",
  "packageSource=",
  "recoverStateFile=",
];

describe("what the wizard sends", () => {
  it("fills the recovery metadata with nulls for absent members", () => {
    expect(recoveryMetadata(kPlan, "Pixel 7")).toEqual({
      deviceName: "Pixel 7",
      packageSource: "cloud",
      packageKey: kPlan.packageKey,
      packageZipPath: "C:\\staged\\package.zip",
      signatureStatus: null,
      targetHardwareId: "USB\\VID_18D1&PID_4EE7&MI_00",
      selectedInterface: {
        instanceId: "USB\\VID_18D1&PID_4EE7&MI_00\\6&1",
        hardwareId: "USB\\VID_18D1&PID_4EE7&MI_00",
        functionLabel: null,
        currentService: "WUDFWpdMtp",
        currentInf: null,
      },
      manifestHashes: { infSha256: "aa", catSha256: null, packageSha256: "cc" },
    });
  });

  it.each([
    {
      name: "with a plan and a state file",
      plan: kPlan,
      target: iface("t"),
      stateFile: "C:\\state\\s.json",
      lines: [
        "Driver activation error",
        "code=pnputil_failed",
        "phase=install",
        "phone=Pixel 7",
        "instanceId=USB\\VID_18D1&PID_4EE7&MI_00\\6&1",
        "hardwareId=USB\\VID_18D1&PID_4EE7&MI_00",
        `packageKey=${kPlan.packageKey}`,
        "packageSource=cloud",
        "recoverStateFile=C:\\state\\s.json",
      ],
    },
    {
      name: "before any plan, from the interface's dossier",
      plan: null,
      target: iface("t"),
      stateFile: null,
      lines: linesWithoutPlan("t-target"),
    },
    {
      name: "without a dossier, the first hardware id, else nothing",
      plan: null,
      target: iface("t", { dossier: undefined, hardware_ids: [] }),
      stateFile: null,
      lines: linesWithoutPlan(""),
    },
  ])("describes an upload $name in nine lines", ({ plan, target, stateFile, lines }) => {
    const text = uploadDescription({ code: "pnputil_failed", phase: "install", phoneName: "Pixel 7", plan, target, stateFile });
    expect(text.split("\n")).toEqual(lines);
  });
});

describe("list answers and readiness", () => {
  it.each([
    [
      { ok: true, data: { kind: "recovery_points", points: [1, 2] } },
      { kind: "ok", items: [1, 2] },
    ],
    [
      { ok: true, data: { kind: "temp_drivers", drivers: [1] } },
      { kind: "ok", items: [] },
    ],
    [
      { ok: false, error: { code: "not_elevated" } },
      { kind: "error", code: "not_elevated" },
    ],
    [{ ok: false }, { kind: "error", code: "helper_unknown" }],
  ])("%o reads as %o", (envelope, state) => {
    expect(listFromEnvelope(envelope, "recovery_points", "points")).toEqual(state);
  });

  const passed = { ok: true, totalSteps: 4, maxStepMicros: 900, code: null };
  it.each([
    ["ready", null, null, "ready"],
    ["unactivated", passed, { status: "supported", version: 2, reason: null }, "ready"],
    ["unactivated", null, null, "pending"],
    ["unactivated", { ...passed, ok: false, code: "hid_io" }, { status: "supported", version: 2, reason: null }, "verifyInput"],
    ["unactivated", null, { status: "not_supported", version: 1, reason: null }, "noAccessory"],
    ["unactivated", null, { status: "cannot_open", version: null, reason: "winusb_not_bound" }, "needsDriver"],
    ["unactivated", null, { status: "cannot_open", version: null, reason: "unreachable" }, "pending"],
  ] as const)("state %s, test %o, probe %o: %s", (state, test, probe, readiness) => {
    expect(readinessOf(state, test, probe)).toBe(readiness);
  });
});

describe("times", () => {
  it("are written in the interface's language, not the browser's", async () => {
    await setupLanguage();
    const at = "2026-12-01T10:00:00Z";
    try {
      await i18next.changeLanguage("zh-Hans");
      expect(navigator.language.startsWith("zh")).toBe(false);
      expect(localTime(at)).toBe(new Date(at).toLocaleString("zh-Hans"));
      await i18next.changeLanguage("en");
      expect(localTime(at)).toBe(new Date(at).toLocaleString("en"));
    } finally {
      await i18next.changeLanguage("en");
    }
  });
});
