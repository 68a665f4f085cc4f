import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { uploadErrorCode } from "./cardStatus";
import { TempLogCard } from "./TempLogCard";
import { UploadLogsCard } from "./UploadLogsCard";
import { UsbDiagnoseCard } from "./UsbDiagnoseCard";

async function show(card: React.ReactElement, table: Record<string, CommandHandler>, language = "en") {
  await setupLanguage();
  await i18next.changeLanguage(language);
  const double = createBridgeDouble("main", table);
  setBridgeForTesting(double.bridge);
  render(card);
  await settle();
  return double;
}

const kUploadErrors = [
  { error: "socket closed", text: "The upload failed. Please try again later." },
  { error: { code: "" }, text: "The upload failed. Please try again later." },
  { error: { code: "invalid_response", status: 502 }, text: "The upload failed. Please try again later." },
  { error: { code: "nothing_to_upload", status: null }, text: "There is nothing to upload yet." },
  { error: { code: "network_error" }, text: "Network error. Please check your connection and try again." },
  { error: { code: "zip_failed", developerMessage: "disk" }, text: "The log bundle could not be packaged." },
];

describe("upload error texts", () => {
  it.each([
    [undefined, "upload_failed"],
    [null, "upload_failed"],
    ["network_error", "network_error"],
    ["invalid args for command `feedback_upload_logs`: missing field `args`", "upload_failed"],
    [{ code: 7 }, "upload_failed"],
    [{ code: "not_authenticated" }, "not_authenticated"],
  ])("%j has the code %s", (error, code) => {
    expect(uploadErrorCode(error)).toBe(code);
  });
});

describe("USB diagnose card", () => {
  it("shows the empty text for no devices and still offers the upload, in the interface's language", async () => {
    const double = await show(
      <UsbDiagnoseCard />,
      {
        feedback_diagnose_usb: () => ({ summary: "No USB devices enumerated.", deviceCount: 0, logPath: "/data/logs/usb-diagnose-1.log" }),
        feedback_upload_usb_diagnose: () => ({ id: 12, objectKey: "feedback/usb.zip" }),
      },
      "zh-Hans",
    );
    fireEvent.click(screen.getByTestId("usb-diagnose-run"));
    await settle();
    expect(screen.getByTestId("usb-diagnose-result").textContent).toBe("未枚举到任何 USB 设备。");
    expect(screen.queryByText(/usb-diagnose-1\.log/)).toBeNull();
    fireEvent.click(screen.getByTestId("usb-diagnose-upload"));
    await settle();
    expect(double.callsOf("feedback_upload_usb_diagnose")).toEqual([{ args: { language: "zh-CN" } }]);
    expect(screen.getByTestId("usb-diagnose-status").textContent).toBe("USB 诊断已上传，谢谢。");
  });

  it("says why USB could not be read beside the empty result", async () => {
    await show(<UsbDiagnoseCard />, {
      feedback_diagnose_usb: () => ({
        summary: "No USB devices enumerated.",
        deviceCount: 0,
        logPath: "/data/logs/usb-diagnose-1.log",
        usbAccess: {
          listed: 0,
          denied: 0,
          unopened: 0,
          folders: [{ folder: "/sys/bus/usb/devices", reason: "No such file or directory" }],
          nothingReadable: true,
        },
      }),
    });
    fireEvent.click(screen.getByTestId("usb-diagnose-run"));
    await settle();
    expect(screen.getByTestId("usb-diagnose-result").textContent).toBe("No USB devices were enumerated.");
    expect(screen.getByTestId("usb-access-folders").textContent).toBe(
      "No USB device could be listed, because these folders are missing or unreadable: /sys/bus/usb/devices (No such file or directory).",
    );
  });

  it("shows the summary as text, labels the running button and reports a failed run", async () => {
    let finish: (value: unknown) => void = () => {};
    let fail = false;
    await show(<UsbDiagnoseCard />, {
      feedback_diagnose_usb: () => (fail ? Promise.reject("join failed") : new Promise((resolve) => (finish = resolve))),
    });
    fireEvent.click(screen.getByTestId("usb-diagnose-run"));
    const run = screen.getByTestId("usb-diagnose-run") as HTMLButtonElement;
    expect([run.textContent, run.disabled]).toEqual(["Running…", true]);
    finish({ summary: "18d1:2d01 <i>Pixel</i> [AoaAccessory, AOA]\n05c6:9091 ? [Other]", deviceCount: 2, logPath: "" });
    await settle();
    const result = screen.getByTestId("usb-diagnose-result");
    expect(result.textContent).toBe("18d1:2d01 <i>Pixel</i> [AoaAccessory, AOA]\n05c6:9091 ? [Other]");
    expect(result.querySelector("i")).toBeNull();
    fail = true;
    fireEvent.click(screen.getByTestId("usb-diagnose-run"));
    await settle();
    expect(screen.getByTestId("usb-diagnose-status").textContent).toBe("The USB diagnostic could not be run.");
  });

  it.each(kUploadErrors)("shows a failed upload of $error as '$text'", async ({ error, text }) => {
    await show(<UsbDiagnoseCard />, {
      feedback_diagnose_usb: () => ({ summary: "18d1:4ee7 Pixel 7 [AndroidCandidate]", deviceCount: 1, logPath: "" }),
      feedback_upload_usb_diagnose: () => Promise.reject(error),
    });
    fireEvent.click(screen.getByTestId("usb-diagnose-run"));
    await settle();
    fireEvent.click(screen.getByTestId("usb-diagnose-upload"));
    await settle();
    expect(screen.getByTestId("usb-diagnose-status").textContent).toBe(text);
  });
});

describe("upload logs card", () => {
  const openDialog = () => fireEvent.click(screen.getByTestId("upload-logs-open"));
  const type = (text: string) => fireEvent.change(screen.getByTestId("upload-logs-text"), { target: { value: text } });

  it.each([
    ["   \n ", null],
    ["  the aim drifts after a minute ", "the aim drifts after a minute"],
  ])("sends the description %j as %j", async (text, description) => {
    const double = await show(<UploadLogsCard />, { feedback_upload_logs: () => ({ id: null, objectKey: "feedback/logs.zip" }) });
    openDialog();
    type(text);
    fireEvent.click(screen.getByTestId("upload-logs-submit"));
    await settle();
    expect(double.callsOf("feedback_upload_logs")).toEqual([{ args: { language: "en-US", description, title: null, tag: null, priority: [] } }]);
    expect(screen.queryByTestId("upload-logs-dialog")).toBeNull();
    expect(screen.getByTestId("upload-logs-status").textContent).toBe("Logs uploaded. Thank you.");
    openDialog();
    expect((screen.getByTestId("upload-logs-text") as HTMLTextAreaElement).value).toBe("");
  });

  it("cannot be closed while uploading and keeps the dialog and its text on failure", async () => {
    let refuse: (error: unknown) => void = () => {};
    await show(<UploadLogsCard />, { feedback_upload_logs: () => new Promise((_, reject) => (refuse = reject)) });
    openDialog();
    type("crash on start");
    fireEvent.click(screen.getByTestId("upload-logs-submit"));
    expect(screen.getByTestId("upload-logs-submit").textContent).toBe("Uploading…");
    expect((screen.getByTestId("upload-logs-cancel") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(screen.getByTestId("modal-backdrop"));
    expect(screen.getByTestId("upload-logs-dialog")).toBeTruthy();
    refuse({ code: "nothing_to_upload" });
    await settle();
    expect(screen.getByTestId("upload-logs-dialog-status").textContent).toBe("There is nothing to upload yet.");
    expect((screen.getByTestId("upload-logs-text") as HTMLTextAreaElement).value).toBe("crash on start");
    fireEvent.click(screen.getByTestId("upload-logs-cancel"));
    expect(screen.queryByTestId("upload-logs-dialog")).toBeNull();
    expect(screen.getByTestId("upload-logs-status").textContent).toBe("There is nothing to upload yet.");
  });
});

describe("compact temporary-log card", () => {
  const stats = {
    totalBytes: 3 * 1024 * 1024,
    fileCount: 7,
    categories: [
      { key: "appLogs", fileCount: 5, bytes: 3 * 1024 * 1024 - 2048 },
      { key: "ioTrace", fileCount: 0, bytes: 0 },
      { key: "runtimePerf", fileCount: 2, bytes: 2048 },
    ],
  };

  it("shows the totals, one bar part per non-empty category, and the cleared counts", async () => {
    const after = { totalBytes: 0, fileCount: 0, categories: [] };
    const double = await show(<TempLogCard />, {
      temp_log_storage_stats: () => stats,
      clear_temp_logs: () => ({ bytesReclaimed: stats.totalBytes, filesCleared: 7, filesRemoved: 5, failedFiles: 0, stats: after }),
    });
    expect(screen.getByTestId("temp-log-total").textContent).toBe("3.0 MB");
    expect(screen.getByTestId("temp-log-files").textContent).toBe("7 log files");
    const parts = screen.getAllByTestId("temp-log-bar-part");
    expect(parts.map((part) => part.dataset.key)).toEqual(["appLogs", "runtimePerf"]);
    expect(parts[1].title).toBe("Runtime performance · 2.0 KB");
    expect(Number(parts[1].style.flexGrow)).toBe(1.5);
    expect(screen.getByTestId("temp-log-status").textContent).toBe("Active log files stay writable after cleanup.");

    fireEvent.click(screen.getByTestId("temp-log-clear"));
    await settle();
    expect(screen.getByTestId("temp-log-status").textContent).toBe("Reclaimed 3.0 MB from 7 files. A fresh log session is ready.");
    expect(screen.getByTestId("temp-log-total").textContent).toBe("0 B");
    expect(screen.queryByTestId("temp-log-bar")).toBeNull();
    expect((screen.getByTestId("temp-log-clear") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("temp-log-refresh"));
    await settle();
    expect(double.callsOf("temp_log_storage_stats")).toHaveLength(2);
  });

  it("shows the unavailable and error texts when the statistics fail", async () => {
    await show(<TempLogCard />, { temp_log_storage_stats: () => Promise.reject("app_data_unavailable: no home") });
    expect(screen.getByTestId("temp-log-total").textContent).toBe("Unavailable");
    expect(screen.getByTestId("temp-log-status").textContent).toBe("Could not read or clear the log folders. Try again.");
  });
});
