// The browser storage keys of the web app: user choices under "vokta.", developer flags under
// "vt_" (on when "1"). Storage may be missing or refuse writes; the app then keeps going with the
// value it meant to store, for this run only.

export const StorageKeys = {
  language: "vokta.language",
  accent: "vokta.accent",
  fontScale: "vokta.fontScale",
  diagnosticsUnlocked: "vokta.diagnosticsUnlocked",
  probe: "vokta.probe",
  contextMenuOff: "vt_block_context_menu_off",
  fingerTrailMode: "vt_finger_trail_mode",
  ioTraceLog: "vt_io_trace_log",
  runtimePerfLog: "vt_runtime_perf_log",
  aimingDebugLog: "vt_aiming_debug_log",
  rawInputAcceptCoalesce: "vt_raw_input_accept_coalesce",
  rawInputOverlayOff: "vt_raw_input_capture_overlay_off",
  esp32LoadClampOff: "vt_esp32_load_clamp_off",
  serialWriteWindowLog: "vt_serial_write_window_log",
} as const;

export const ObsoleteStorageKeys = ["vt_raw_input_refuse_coalesce", "vt_raw_input_capture_overlay"] as const;

function store(): Storage | undefined {
  try {
    return typeof window === "undefined" ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

export function readKey(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    store()?.setItem(key, value);
  } catch {
    // the new value still holds for this run
  }
}

export function removeKey(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    // as above
  }
}

export function flagOn(key: string): boolean {
  return readKey(key) === "1";
}

// A developer flag is "1" when on and absent when off.
export function setFlag(key: string, on: boolean): void {
  if (on) writeKey(key, "1");
  else removeKey(key);
}

export function removeObsoleteKeys(): void {
  for (const key of ObsoleteStorageKeys) removeKey(key);
}
