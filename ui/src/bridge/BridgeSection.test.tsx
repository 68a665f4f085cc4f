import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next, setupLanguage, type Language } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { connectionStore, type Esp32Probe } from "../base/connectionStore";
import { createBridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { renderShell, settle } from "../testing/renderShell";
import { BridgeSection } from "./BridgeSection";

const kPort = "/dev/ttyUSB0";
const kReady: Esp32Probe = {
  status: "ready",
  port: kPort,
  profile: "android",
  boardId: "24A1B2C3D4E5",
  fwName: { mfr: "Vokta", prod: "DI Dozavo" },
  fwVersion: "1.4.2",
  fwProto: 5,
  expectedProto: 5,
  desktopOutdated: false,
  supportsAppLink: true,
};
const kBoard = {
  esp32_get_name: () => ({ mfr: "Vokta", prod: "DI Dozavo" }),
  esp32_get_profile: () => "android",
  firmware_bundle_report: () => ({ ready: true, missing: [], espflashMissing: false }),
  firmware_bundled_version: () => "1.5.0",
  ch340_driver_status: () => "absent",
  ch340_installer_available: () => false,
};

// The section alone, over a double, with the bridge chosen and probed on kPort.
async function renderSection(language: Language, table: Record<string, CommandHandler> = {}, probe: Esp32Probe | null = kReady) {
  await setupLanguage();
  await act(async () => {
    await i18next.changeLanguage(language);
  });
  const double = createBridgeDouble("main", { ...kBoard, ...table });
  setBridgeForTesting(double.bridge);
  connectionStore.set({ effectiveMethod: "esp32", serialPort: kPort, esp32Probe: probe, serialPorts: [] });
  const view = render(<BridgeSection />);
  await settle();
  return { ...view, double };
}

const kChangeCodes = [
  "serial_open_failed",
  "esp32_naming_unsupported",
  "esp32_profile_unsupported",
  "esp32_name_probe_failed",
  "esp32_name_write_failed",
  "esp32_profile_write_failed",
  "esp32_name_invalid",
  "esp32_profile_invalid",
  "esp32_name_store_failed",
  "esp32_name_verify_failed",
  "esp32_profile_verify_failed",
  "esp32_name_reenum_timeout",
  "esp32_profile_reenum_timeout",
];

const kLanguages: Language[] = ["en", "zh-Hans"];

describe("the bridge's name and profile", () => {
  it.each(kLanguages.flatMap((language) => kChangeCodes.map((code) => ({ language, code }))))(
    "$code has a sentence of its own in $language",
    async ({ language, code }) => {
      await renderSection(language, {
        esp32_set_profile: () => {
          throw { actualBoardId: null, actualName: null, code, sessionWasRunning: false };
        },
      });
      await act(async () => fireEvent.click(screen.getByTestId("bridge-profile-ios")));
      await settle();
      const said = screen.getByTestId("bridge-profile-result").textContent ?? "";
      expect(said).toBe(i18next.t(`bridge:change.errors.${code}`));
      expect(said).not.toContain(code);
    },
  );

  it.each([
    {
      language: "en" as Language,
      name: "Vokta DI Dozavo",
      profile: "Android",
      saved:
        "Done: the bridge came back as iPhone and iPad and the phone sees it.The running mapping session was stopped for the change. Start it again once the bridge is back.",
      refused: "After the change the bridge came back with another name or as another board.The bridge came back named “Vokta Old”.",
    },
    {
      language: "zh-Hans" as Language,
      name: "Vokta DI Dozavo",
      profile: "Android",
      saved: "完成：桥接器已以 iPhone 和 iPad 重新上线，手机已识别。为进行更改，正在运行的映射会话已停止。桥接器恢复后请重新开始。",
      refused: "更改后桥接器以另一个名称或另一块板重新上线。桥接器重新上线后的名称是“Vokta Old”。",
    },
  ])("shows, changes and refuses in $language", async ({ language, name, profile, saved, refused }) => {
    let onBoard = "android";
    const { double } = await renderSection(language, {
      esp32_get_profile: () => onBoard,
      esp32_set_profile: (args) => {
        onBoard = String(args.profile);
        return { boardId: kReady.boardId, fwName: { mfr: "", prod: "" }, hidReady: true, sessionWasRunning: true };
      },
      esp32_set_name: () => {
        throw { actualBoardId: null, actualName: { mfr: "Vokta", prod: "Old" }, code: "esp32_name_verify_failed", sessionWasRunning: false };
      },
    });
    expect(screen.getByTestId("bridge-name").textContent).toBe(name);
    expect(screen.getByTestId("bridge-profile").textContent).toBe(profile);
    expect(double.callsOf("esp32_get_name")).toEqual([{ port: kPort }]);

    await act(async () => fireEvent.click(screen.getByTestId("bridge-profile-ios")));
    await settle();
    expect(double.callsOf("esp32_set_profile")).toEqual([{ port: kPort, profile: "ios" }]);
    expect(screen.getByTestId("bridge-profile-result").textContent).toBe(saved);
    expect(screen.getByTestId("bridge-profile").dataset.profile).toBe("ios");

    fireEvent.change(screen.getByTestId("bridge-name-prod"), { target: { value: " New " } });
    await act(async () => fireEvent.click(screen.getByTestId("bridge-name-save")));
    await settle();
    expect(double.callsOf("esp32_set_name")).toEqual([{ port: kPort, mfr: "Vokta", prod: "New" }]);
    expect(screen.getByTestId("bridge-name-result").textContent).toBe(refused);
  });

  it.each([
    { language: "en" as Language, code: "serial_open_failed: permission denied", text: "This user may not open the port." },
    { language: "en" as Language, code: "serial_open_busy", text: "Another program holds the port." },
    { language: "en" as Language, code: "serial_open_not_listed", text: "The port is not among this computer's serial ports" },
    { language: "en" as Language, code: "serial_open_failed", text: "The port could not be opened." },
    { language: "en" as Language, code: "port_busy_flashing", text: "taken by a firmware flash" },
    { language: "en" as Language, code: "link_exploded", text: "The probe failed (link_exploded)." },
    { language: "zh-Hans" as Language, code: "serial_open_permission_denied", text: "当前用户无权打开此串口。" },
    { language: "zh-Hans" as Language, code: "serial_open_busy", text: "另一个程序占用了此串口。" },
    { language: "zh-Hans" as Language, code: "serial open failed: not listed", text: "此串口已不在这台电脑的串口列表中。" },
    { language: "zh-Hans" as Language, code: "serial_open_failed", text: "无法打开此串口。" },
  ])("a probe refused with $code says so in $language", async ({ language, code, text }) => {
    await renderSection(language, {}, { status: "error", error: code, port: kPort, profile: null, boardId: null });
    const status = screen.getByTestId("bridge-probe-status");
    expect(status.textContent).toContain(text);
    expect(screen.queryByTestId("bridge-name")).toBeNull();
  });
});

describe("the bridge's firmware", () => {
  it.each([
    {
      language: "en" as Language,
      lines: [
        "the bootloader image is missing",
        "the application file is not a firmware image",
        "the flashing tool espflash is not installed with the application",
      ],
    },
    { language: "zh-Hans" as Language, lines: ["缺少引导程序镜像", "应用程序文件不是固件镜像", "刷写工具 espflash 未随程序安装"] },
  ])("an incomplete bundle says what is missing beside a flash button that cannot be pressed, in $language", async ({ language, lines }) => {
    await renderSection(language, {
      firmware_bundle_report: () => ({ ready: false, missing: ["missing:bootloader", "not_an_image:app"], espflashMissing: true }),
    });
    const missing = screen.getByTestId("bridge-firmware-missing");
    expect([...missing.querySelectorAll("li")].map((li) => li.textContent)).toEqual(lines);
    expect((screen.getByTestId("bridge-flash") as HTMLButtonElement).disabled).toBe(true);
  });

  it.each(
    kLanguages.flatMap((language) =>
      [
        "flash_in_progress",
        "port_busy_flashing",
        "port_busy_diagnostic",
        "port_busy_link_active",
        "espflash_not_bundled",
        "firmware_not_bundled",
        "port_not_found",
        "flash_start_failed",
      ].map((code) => ({ language, code })),
    ),
  )("a flash refused with $code says why in $language", async ({ language, code }) => {
    await renderSection(language, {
      firmware_flash: () => {
        throw code;
      },
    });
    await act(async () => fireEvent.click(screen.getByTestId("bridge-flash")));
    await settle();
    const said = screen.getByTestId("bridge-flash-refusal").textContent ?? "";
    expect(said).toBe(i18next.t(`bridge:firmware.refusals.${code}`));
    expect(screen.queryByTestId("bridge-flash-progress")).toBeNull();
    expect((screen.getByTestId("bridge-flash") as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    {
      language: "en" as Language,
      writing: "Writing the firmware… 40% · about 6 s left",
      rebooting: "Restarting the bridge… 80% · about 3 s left",
      done: "Done: the firmware was written and the bridge restarted.",
      failed: "The flash did not finish. The tool's output is below.",
    },
    {
      language: "zh-Hans" as Language,
      writing: "正在写入固件… 40% · 约剩 6 秒",
      rebooting: "正在重启桥接器… 80% · 约剩 3 秒",
      done: "完成：固件已写入，桥接器已重启。",
      failed: "刷写未完成。工具输出见下方。",
    },
  ])("a flash shows its phases to the end and probes the bridge again, in $language", async ({ language, writing, rebooting, done, failed }) => {
    const bridge = { port: kPort, vid: 0x1a86, pid: 0x7523, product: null, manufacturer: null, chip: "CH340", recognized: true };
    const { double } = await renderShell({
      ...kBoard,
      device_snapshot: () => ({ state: "disconnected", phones: [], bridges: [{ role: "serial_uart", serialDriverOk: true }] }),
      hid_serial_ports_detail: () => [bridge],
      esp32_probe: () => ({ ...kReady, port: undefined }),
      firmware_flash: () => null,
    });
    await act(async () => {
      await i18next.changeLanguage(language);
    });
    fireEvent.click(screen.getByTestId("nav-usb"));
    await settle();
    expect(double.callsOf("esp32_probe")).toHaveLength(1);
    const event = (kind: string, change: object = {}) =>
      act(async () => double.fire("vokta://firmware-flash", { kind, line: "", success: false, phase: "", progress: 0, etaMs: 0, ...change }));

    for (const [wanted, success] of [
      [done, true],
      [failed, false],
    ] as const) {
      await act(async () => fireEvent.click(screen.getByTestId("bridge-flash")));
      await settle();
      expect(double.callsOf("firmware_flash").at(-1)).toEqual({ port: kPort, baud: null });
      await event("progress", { phase: "writing", progress: 0.4, etaMs: 5400 });
      const progress = () => screen.getByTestId("bridge-flash-progress");
      expect(progress().dataset.phase).toBe("writing");
      expect(progress().querySelector("p")?.textContent).toBe(writing);
      expect((screen.getByTestId("bridge-flash") as HTMLButtonElement).disabled).toBe(true);
      await event("log", { line: "Flashing has completed!" });
      await event("progress", { phase: "rebooting", progress: 0.8, etaMs: 2100 });
      expect(progress().querySelector("p")?.textContent).toBe(rebooting);
      const probes = double.callsOf("esp32_probe").length;
      await event("done", { success, progress: 1 });
      // a late tick after the end changes nothing
      await event("progress", { phase: "rebooting", progress: 0.9, etaMs: 100 });
      await settle();
      expect(progress().dataset.state).toBe(success ? "done" : "failed");
      expect(progress().querySelector("p")?.textContent).toBe(wanted);
      expect(screen.getByTestId("bridge-flash-log").textContent).toBe("Flashing has completed!");
      expect(double.callsOf("esp32_probe").length).toBe(probes + 1);
    }
    await act(async () => {
      await i18next.changeLanguage("en");
    });
  });
});

describe("the CH340 driver", () => {
  it.each([
    { status: "needs_install", installer: true, install: () => null, said: "The driver installer was started. Finish it, then check again." },
    {
      status: "needs_install",
      installer: true,
      install: () => {
        throw "installer_hash_mismatch";
      },
      said: "The driver installer does not match its expected fingerprint, so it was not started.",
    },
    {
      status: "needs_install",
      installer: true,
      install: () => {
        throw "uac_cancelled";
      },
      said: "The installer needs administrator rights; the request was declined.",
    },
  ])("$status with an installer: $said", async ({ status, installer, install, said }) => {
    const { double } = await renderSection("en", {
      ch340_driver_status: () => status,
      ch340_installer_available: () => installer,
      ch340_install_driver: install,
    });
    expect(screen.getByTestId("bridge-ch340").textContent).toContain("The CH340 adapter needs its driver.");
    await act(async () => fireEvent.click(screen.getByTestId("bridge-ch340-install")));
    await settle();
    expect(screen.getByTestId("bridge-ch340-result").textContent).toBe(said);
    expect(double.callsOf("ch340_install_driver")).toHaveLength(1);
  });

  it.each([
    { status: "absent", shown: false },
    { status: "ok", shown: true },
  ])("is offered only where the system reports the chip: $status", async ({ status, shown }) => {
    await renderSection("en", { ch340_driver_status: () => status });
    expect(screen.queryByTestId("bridge-ch340") !== null).toBe(shown);
    expect(screen.queryByTestId("bridge-ch340-install")).toBeNull();
  });
});
