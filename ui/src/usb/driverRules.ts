// What the driver screens decide from the helper's answers, kept apart from the screens: which
// interfaces are offered, how a row is named, which phone a recovery point or driver belongs to,
// and what the wizard sends.
import type { DeviceInterface, DriverInstallPlan, HelperEnvelope, ListState, RecoveryPointEntry } from "./driverTypes";

// A USB id as the inspection asks for it: four lower-case hexadecimal digits.
export function hex4(id: number): string {
  return (id & 0xffff).toString(16).padStart(4, "0");
}

export function bindableInterfaces(listed: DeviceInterface[]): DeviceInterface[] {
  return listed.filter((i) => i.dossier !== undefined && i.dossier !== null && !i.is_composite_parent);
}

// Primary rows are the recommended interfaces, or the optional ones when none is recommended;
// the advanced section holds every other bindable one, in the helper's order.
export function splitInterfaces(bindable: DeviceInterface[]): { primary: DeviceInterface[]; advanced: DeviceInterface[] } {
  let primary = bindable.filter((i) => i.recommendation === "recommended");
  if (primary.length === 0) primary = bindable.filter((i) => i.recommendation === "optional");
  return { primary, advanced: bindable.filter((i) => !primary.includes(i)) };
}

export function selectedInterface(bindable: DeviceInterface[], primary: DeviceInterface[], clicked: string | null): DeviceInterface | null {
  const chosen = bindable.find((i) => i.instance_id === clicked && i.recommendation !== "locked");
  return chosen ?? primary[0] ?? null;
}

// USB class codes that have a name in the panel's table.
export const kClassNames: Record<number, string> = {
  1: "audio",
  2: "cdc",
  3: "hid",
  5: "physical",
  6: "image",
  7: "printer",
  8: "storage",
  9: "hub",
  10: "cdcData",
  11: "smartcard",
  14: "video",
  220: "diagnostic",
  224: "wireless",
  239: "misc",
  255: "vendor",
};

export type RowLabel = { kind: "function"; text: string } | { kind: "class"; name: string; code: number } | { kind: "unknown"; code: string | null };

// A class code as the helper writes it ("0x06"), as a number.
export function classNumber(code: string | null | undefined): number | null {
  if (code === null || code === undefined || code.trim() === "") return null;
  const value = Number(code);
  return Number.isInteger(value) ? value : null;
}

export function rowLabel(i: DeviceInterface): RowLabel {
  if (i.function_label) return { kind: "function", text: i.function_label };
  const code = classNumber(i.class_code);
  if (code !== null && kClassNames[code]) return { kind: "class", name: kClassNames[code], code };
  return { kind: "unknown", code: i.class_code ?? null };
}

export function rowHardwareId(i: DeviceInterface): string {
  return i.dossier?.target?.hardware_id || i.hardware_ids[0] || i.instance_id;
}

export type LockReason = "compositeParent" | "hub" | "hidInput" | "massStorage";

export function lockReasons(i: DeviceInterface): LockReason[] {
  const f = i.safety_flags;
  const out: LockReason[] = [];
  if (f.is_composite_parent) out.push("compositeParent");
  if (f.is_hub) out.push("hub");
  if (f.is_hid_input) out.push("hidInput");
  if (f.is_mass_storage) out.push("massStorage");
  return out;
}

// The vendor and product id a hardware id, instance id or INF name carries, when it holds both
// as VID_ and PID_ with four hexadecimal digits each.
export function usbIdsIn(text: string | null | undefined): { vid: number; pid: number } | null {
  const upper = (text ?? "").toUpperCase();
  const vid = /VID_([0-9A-F]{4})/.exec(upper);
  const pid = /PID_([0-9A-F]{4})/.exec(upper);
  if (!vid || !pid) return null;
  return { vid: parseInt(vid[1], 16), pid: parseInt(pid[1], 16) };
}

export function namesPhone(text: string | null | undefined, phone: { vid: number; pid: number }): boolean {
  const ids = usbIdsIn(text);
  return ids !== null && ids.vid === phone.vid && ids.pid === phone.pid;
}

export function phoneNameFor<P extends { vid: number; pid: number; name: string }>(text: string | null | undefined, phones: P[]): string | null {
  return phones.find((p) => namesPhone(text, p))?.name ?? null;
}

// The recovery point the banner offers for this phone: the first with a change applied.
export function recoveryPointFor(points: RecoveryPointEntry[], phone: { vid: number; pid: number }): RecoveryPointEntry | null {
  return points.find((p) => p.has_change && namesPhone(p.hardware_id || p.instance_id, phone)) ?? null;
}

export const kEmailMaxLength = 254;

export function isValidEmail(address: string): boolean {
  if (address.length > kEmailMaxLength) return false;
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(address);
}

export function planLanguage(language: string): "zh-CN" | "en-US" {
  return language.toLowerCase().startsWith("zh") ? "zh-CN" : "en-US";
}

export function subscribeLanguage(language: string): "zh" | "en" {
  return planLanguage(language) === "zh-CN" ? "zh" : "en";
}

export function recoveryMetadata(plan: DriverInstallPlan, deviceName: string): Record<string, unknown> {
  const v = plan.verification;
  return {
    deviceName,
    packageSource: plan.source,
    packageKey: plan.packageKey,
    packageZipPath: plan.packageZipPath ?? null,
    signatureStatus: plan.signatureStatus ?? null,
    targetHardwareId: plan.targetHardwareId,
    selectedInterface: {
      instanceId: plan.interface.instanceId,
      hardwareId: plan.interface.hardwareId,
      functionLabel: plan.interface.functionLabel ?? null,
      currentService: plan.interface.currentService ?? null,
      currentInf: plan.interface.currentInf ?? null,
    },
    manifestHashes: {
      infSha256: v.observedInfSha256 ?? null,
      catSha256: v.observedCatSha256 ?? null,
      packageSha256: v.observedPackageSha256 ?? null,
    },
  };
}

export type RetryAction = "resolve" | "install" | "restore";

export interface UploadFacts {
  code: string;
  phase: RetryAction;
  phoneName: string;
  plan: DriverInstallPlan | null;
  target: DeviceInterface | null;
  stateFile: string | null;
}

export function uploadDescription(f: UploadFacts): string {
  const hardwareId = f.plan?.interface.hardwareId || f.target?.dossier?.target?.hardware_id || f.target?.hardware_ids[0] || "";
  return [
    "Driver activation error",
    `code=${f.code}`,
    `phase=${f.phase}`,
    `phone=${f.phoneName}`,
    `instanceId=${f.plan?.interface.instanceId ?? f.target?.instance_id ?? ""}`,
    `hardwareId=${hardwareId}`,
    `packageKey=${f.plan?.packageKey ?? ""}`,
    `packageSource=${f.plan?.source ?? ""}`,
    `recoverStateFile=${f.stateFile ?? ""}`,
  ].join("\n");
}

export function envelopeCode(envelope: HelperEnvelope | null | undefined): string {
  return envelope?.error?.code || "helper_unknown";
}

// A list answer: the member list of data of the given kind; an ok answer of another kind is an
// empty list.
export function listFromEnvelope<T>(envelope: HelperEnvelope, kind: string, member: string): ListState<T> {
  if (!envelope?.ok) return { kind: "error", code: envelopeCode(envelope) };
  const data = envelope.data as Record<string, unknown> | undefined;
  const items = data?.kind === kind && Array.isArray(data[member]) ? (data[member] as T[]) : [];
  return { kind: "ok", items };
}
