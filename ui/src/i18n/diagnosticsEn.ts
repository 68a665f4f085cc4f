// English texts of the Diagnostics page: its header and cards, the driver maintenance section and
// the driver diagnostics log.
import { bridgeCardsEn } from "./bridgeCardsEn";

export const diagnosticsEn = {
  ...bridgeCardsEn,
  title: "Diagnostics",
  subtitle: "USB diagnose, log upload, debug toggles, and the driver-operation log for support.",
  openDataDir: "Open data folder",
  hideView: "Hide diagnostics",
  usbDiagnose: {
    title: "USB diagnose",
    description:
      "Enumerate the USB devices currently attached and write a diagnostic log (VID/PID, manufacturer/product/serial, interface classes and AOA capability). Useful when a phone is not recognized.",
    run: "Run diagnostic",
    running: "Running…",
    upload: "Upload diagnose result",
    uploaded: "USB diagnose uploaded. Thank you.",
    emptyResult: "No USB devices were enumerated.",
    privacyNote: "The log may include device model — diagnostic info only.",
  },
  uploadLogs: {
    title: "Upload logs",
    description:
      "Package the Vokta app data folder (run logs, screen calibration data and the driver logs) and upload it so we can diagnose a problem you hit.",
    upload: "Upload logs",
    uploading: "Uploading…",
    uploaded: "Logs uploaded. Thank you.",
    modalIntro:
      "This uploads the Vokta app data folder to help us diagnose the problem. You can add an optional description.",
    placeholder: "Optional: describe the problem you ran into",
    privacyNote: "The package contents may include diagnostic information such as the device model",
    cancel: "Cancel",
    submit: "Upload",
  },
  runtimeDebug: {
    title: "Runtime performance debug",
    description:
      "Collect high-frequency mapping latency counters into runtime-perf logs. Leave this off unless you are profiling input delay.",
    enabled: "On",
    disabled: "Off",
    onNote: "Enabled for the next mapping or calibration session.",
    offNote: "Disabled by default. No runtime-perf latency log is written.",
  },
  aimingDebug: {
    title: "Aiming sensitivity debug",
    description:
      "Trace every aiming motion to an aiming-debug log: the raw mouse delta, the sensitivity applied, the device-pixel step, and the percent coordinate sent to the pad HID. Leave this off unless you are tuning aim sensitivity.",
    enabled: "On",
    disabled: "Off",
    onNote: "Enabled. Each handled aiming motion is appended to an aiming-debug-*.jsonl file under the app data folder.",
    offNote: "Disabled by default. No aiming-debug log is written.",
  },
  ioTrace: {
    title: "Input → touch trace",
    description:
      "Record every PC keyboard/mouse event that enters the mapping engine and every pad touch report it produces, in processing order, to an io-trace log. Use this to see which key or mouse action produced which contact. Aiming motion lines also carry mouse input timing: raw WM_INPUT arrival times, samples merged per flush, actual flush interval, and wait before the engine. Leave off unless you are debugging mapping output.",
    enabled: "On",
    disabled: "Off",
    onNote:
      "Enabled. While the runtime engine is active, every input and touch event is appended to an io-trace-*.jsonl file under the app data folder.",
    offNote: "Disabled by default. No input→touch trace is written.",
  },
  bridgeSerial: {
    title: "Bridge serial write path",
    live: "Live",
    paused: "Paused",
  },
  serialRoute: {
    run: {
      arrivalMissing:
        "The latest run is missing a usable phone-side whole-run arrival report: it covered less than 90% of the run and cannot be used for a GO/NO-GO verdict.",
      arrivalThresholdsMissing:
        "The latest run has no single, self-proven cursor rate. All four arrival threshold counts are missing data.",
      tickWindowMissing:
        "The latest run's tick window covered less than 90% of the run (the cursor stream is silent while the cursor is still). Cadence is missing data and must not be used for a pass/fail verdict.",
      tickWindowGaps:
        "The tick activity window excluded {{count}} idle or stopped-stream gap(s), {{secs}} s total. cadenceRatio uses paced active time only.",
      resumesExcluded:
        "Some intervals were excluded as stream resumes (see §H4); check whether they materially exceed the show/hide edge count.",
    },
    arrival: {
      title: "Phone cursor arrival intervals",
      wholeRun: "Whole run (includes pauses; diagnostics only)",
      window: "{{packets}} packets · {{secs}} s",
      wholeRunMetrics: "p99 {{p99}} · p99.9 {{p999}} · max {{max}} ms",
      continuous: "Continuous movement only (verdict)",
      continuousWindow: "{{windows}} windows · {{packets}} packets · {{secs}} s",
      thresholdSource: "Only this group is used for §2.2: {{accepted}}/{{considered}} windows admitted, {{rejected}} rejected.",
      thresholdCounts: "Additive threshold counts",
      tPlus4: "> T + 4 ms: {{count}} ({{ratio}}%)",
      otherCounts: "> 1.5T: {{long}} · < 0.5T: {{short}} · > 3T: {{tail}}",
      maxOfWindowMax: "Upper bound of window maxima",
      notPercentile: "Not p99 or p99.9; never substitute it for a percentile.",
      readerLate: "Phone reader off-listen time (loop side)",
      readerBlocked: "Phone reader blocked in read (upstream side)",
      readerP999: "p99.9 {{value}} ms",
      readerTail: "p99 {{p99}} · max {{max}} ms",
      scopeNote:
        "The whole-run group remains visible for pause/resume diagnosis. GO/NO-GO arrival thresholds use only the merged continuous-movement counts.",
    },
  },
  refresh: "Refresh",
  loading: "Loading…",
  dash: "—",
  maintenance: {
    title: "Driver maintenance",
    summary: "Recover original driver · clean up temporary drivers",
  },
  recovery: {
    title: "Recover original driver",
    description:
      "Roll an activated device back to the Windows driver it had before Vokta touched it. Unplugging the phone also restores it automatically.",
    empty: "No recovery points yet. They are created the first time a device is activated.",
    activeChange: "ACTIVE CHANGE",
    noChange: "NO CHANGE",
    hardwareId: "Hardware ID",
    originalDriver: "Original driver",
    originalInf: "Original INF",
    saved: "Saved {{when}}",
    restore: "Restore",
    restoring: "Restoring…",
    restored: "Original driver restored. Unplug and replug the phone if Windows does not pick it up immediately.",
  },
  cleanup: {
    title: "Temporary driver clean-up",
    description: "Remove the temporary VT Driver packages that Vokta added to the Windows driver store.",
    empty: "No Vokta temporary drivers are staged. Nothing to clean up.",
    entryMeta: "Provider: {{provider}} · Version: {{version}}",
    safetyNote: "Only Vokta's own temporary drivers are listed; Windows' drivers are never touched.",
    cleanSelected: "Clean selected ({{count}})",
    uninstallAll: "Uninstall all",
    result: "Removed {{removed}}; skipped {{skipped}}.",
    confirm: {
      title: "Confirm driver removal",
      intro: "These {{count}} driver(s) will be removed from the Windows driver store:",
      safety: "A phone that still uses one of them falls back to its Windows driver.",
      elevation: "Windows will ask for administrator permission (UAC).",
      cancel: "Cancel",
      delete: "Delete {{count}} driver(s)",
      removing: "Removing…",
    },
  },
  journal: {
    title: "Driver diagnostics log",
    description: "What the driver machinery did: package lookups, checks, installs, restores and clean-ups.",
    export: "Export diagnostics",
    exporting: "Exporting…",
    privacyNote: "The log holds device ids and package keys only; no personal data. Exports stay on this PC.",
    empty: "No driver events have been recorded yet.",
    events: {
      driver_lookup: "Driver package lookup",
      package_verify: "Package integrity check",
      driver_install: "VT Driver install",
      driver_restore: "Original driver restore",
      aoa_reenumerate: "AOA re-enumeration",
      temp_driver_cleanup: "Temporary driver cleanup",
    },
    exported: "Exported {{count}} events.",
    reveal: "Show in folder",
  },
  errors: {
    diagnose_failed: "The USB diagnostic could not be run.",
    upload_failed: "The upload failed. Please try again later.",
    zip_failed: "The log bundle could not be packaged.",
    nothing_to_upload: "There is nothing to upload yet.",
    not_authenticated: "Could not establish a session for the upload.",
    network_error: "Network error. Please check your connection and try again.",
    app_data_unavailable: "The app data folder could not be located.",
    generic: "Something went wrong ({{code}}).",
    helper_unknown: "The driver helper failed without a reason.",
    helper_unreachable: "The driver helper could not be reached.",
    helper_not_found: "The driver helper is missing from this installation.",
    helper_timeout: "The driver helper did not answer in time.",
    unsupported_platform: "This is only available on Windows.",
    not_elevated: "Administrator rights are required for this action.",
    uac_cancelled: "The UAC prompt was cancelled.",
    helper_elevation_failed: "Windows could not start the driver helper with administrator privileges.",
    pnputil_enum_failed: "Windows could not enumerate the driver store.",
    driver_restore_failed: "Windows could not restore the original driver. Unplug and replug the phone and try again.",
    driver_cleanup_failed: "The temporary drivers could not be removed.",
    export_failed: "The diagnostics export could not be written.",
  },
};
