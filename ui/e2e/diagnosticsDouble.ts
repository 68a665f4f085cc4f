// The Diagnostics page's commands of the bridge double: a USB diagnosis of three devices, uploads
// that answer as the cloud client does, the temporary-log statistics and the latest serial-link
// run from the recorded replay with every warning.
import replays from "./fixtures/diag-replay.json";
import driverAnswers from "./fixtures/driver-answers.json";

type Args = Record<string, unknown>;

export const kDataFolder = "/home/vokta/.config/com.merzo.vokta";

const kStats = {
  totalBytes: 1536,
  fileCount: 5,
  categories: [
    { key: "appLogs", fileCount: 2, bytes: 1024 },
    { key: "ioTrace", fileCount: 2, bytes: 480 },
    { key: "runtimePerf", fileCount: 1, bytes: 32 },
    { key: "aimingDebug", fileCount: 0, bytes: 0 },
    { key: "rawTests", fileCount: 0, bytes: 0 },
    { key: "diagnostics", fileCount: 0, bytes: 0 },
  ],
};

const kUsbSummary = ["18d1:2d01 Pixel 7 [AoaAccessory, AOA]", "1a86:55d4 USB Single Serial [Esp32Bridge]", "046d:c52b USB Receiver [Other]"].join("\n");

export function diagnosticsCommands(): Record<string, (args: Args) => unknown> {
  let logUploads = 0;
  return {
    "plugin:path|resolve_directory": () => kDataFolder,
    feedback_diagnose_usb: () => ({ summary: kUsbSummary, deviceCount: 3, logPath: `${kDataFolder}/logs/usb-diagnose-20261216-210417.log` }),
    feedback_upload_usb_diagnose: () => ({ id: 4108, objectKey: "feedback/2026/12/16/usb-diagnose-4108.zip" }),
    // the first upload finds the cloud unreachable, later ones go through
    feedback_upload_logs: () => {
      logUploads += 1;
      if (logUploads === 1) throw { code: "network_error", status: null, traceId: null, developerMessage: "connect timed out", details: null };
      return { id: 4109, objectKey: "feedback/2026/12/16/logs-4109.zip" };
    },
    temp_log_storage_stats: () => kStats,
    clear_temp_logs: () => ({
      bytesReclaimed: 1312,
      filesCleared: 5,
      filesRemoved: 2,
      failedFiles: 0,
      stats: { ...kStats, totalBytes: 224, fileCount: 3 },
    }),
    diag_session_replay: () => replays.everyWarning,
    runtime_engine_set_io_log: () => null,
    runtime_set_raw_input_coalesce: () => null,
    runtime_set_raw_input_overlay: () => null,
    diagnostics_journal: () => driverAnswers.journal,
  };
}
