// The driver helper's answers and the install plan as the driver screens read them. Every member
// the helper may leave null is typed so; the screens never trust a member to be present.

export interface HelperError {
  code?: string;
  message?: string;
  details?: Record<string, unknown>;
}

export interface HelperEnvelope<D = Record<string, unknown>> {
  ok: boolean;
  data?: D & { kind?: string };
  error?: HelperError;
  trace_id?: string;
}

export interface SafetyFlags {
  is_composite_parent: boolean;
  is_hub: boolean;
  is_hid_input: boolean;
  is_mass_storage: boolean;
  already_winusb: boolean;
}

export type Recommendation = "recommended" | "optional" | "locked" | "unknown";

export interface DriverDossier {
  target?: { hardware_id?: string | null };
  selected_interface?: { current_driver_state?: string | null };
  [key: string]: unknown;
}

export interface DeviceInterface {
  instance_id: string;
  hardware_ids: string[];
  class: string | null;
  current_service: string | null;
  current_inf: string | null;
  friendly_name: string | null;
  // "0x06" and the like, as the helper writes class codes
  class_code: string | null;
  subclass: string | null;
  protocol: string | null;
  function_label: string | null;
  is_composite_parent: boolean;
  safety_flags: SafetyFlags;
  recommendation: Recommendation;
  dossier?: DriverDossier;
}

export interface RecoveryPointEntry {
  state_file: string;
  instance_id: string;
  saved_at: string | null;
  original_service: string | null;
  original_inf: string | null;
  installed_oem_inf: string | null;
  has_change: boolean;
  package_source: string | null;
  hardware_id: string | null;
  device_name: string | null;
}

export interface TempDriverEntry {
  published_name: string;
  original_name: string | null;
  provider_name: string | null;
  driver_version: string | null;
}

export interface BindData {
  state_file: string;
  installed_oem_inf: string | null;
}

export type CheckStatus = "pass" | "fail" | "skipped";

export interface DriverPackageVerification {
  infSha256: CheckStatus;
  catSha256: CheckStatus;
  packageSha256: CheckStatus;
  hardwareIdMatch: CheckStatus;
  authenticode: CheckStatus;
  passed: boolean;
  failureReason?: string;
  observedInfSha256?: string;
  observedCatSha256?: string;
  observedPackageSha256?: string;
}

export interface DriverInstallPlan {
  source: string;
  packageKey: string;
  targetHardwareId: string;
  interface: {
    instanceId: string;
    hardwareId: string;
    functionLabel?: string;
    currentService?: string;
    currentInf?: string;
  };
  recoveryPoint: { instanceId: string; hardwareId: string; originalService?: string; originalInf?: string };
  verification: DriverPackageVerification;
  signatureStatus?: string;
  packageZipPath?: string;
  requestId?: string;
  ready: boolean;
}

export interface JournalEntry {
  event_id: string;
  at: string;
  event: string;
  outcome: string;
  code?: string;
  package_source?: string;
  hardware_id?: string;
}

// The answer of one list command: the list, or the code it failed with.
export type ListState<T> = { kind: "loading" } | { kind: "error"; code: string } | { kind: "ok"; items: T[] };
