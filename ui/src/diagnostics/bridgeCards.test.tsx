import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import statuses from "../../e2e/fixtures/serial-status.json";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { connectionStore, type Esp32Probe } from "../base/connectionStore";
import { createBridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { BridgeNameCard } from "./BridgeNameCard";
import { BridgeProfileCard } from "./BridgeProfileCard";
import { BridgeSerialCard } from "./BridgeSerialCard";
import { WriteWindowLogCard } from "./WriteWindowLogCard";

const kPort = "/dev/ttyUSB0";
const kProbe: Esp32Probe = { status: "ready", port: kPort, profile: "android", boardId: "A0B1C2D3E4F5" };

async function show(card: React.ReactElement, table: Record<string, CommandHandler>, language = "en") {
  await setupLanguage();
  await i18next.changeLanguage(language);
  const double = createBridgeDouble("main", { diag_session_replay: () => null, ...table });
  setBridgeForTesting(double.bridge);
  render(card);
  await settle();
  return double;
}

const text = (testId: string) => screen.queryByTestId(testId)?.textContent ?? null;
const figureIds = () => screen.queryAllByTestId(/^bridge-figure-/).map((node) => node.dataset.testid);

function withBridge(probe: Partial<Esp32Probe> = {}) {
  connectionStore.set({ effectiveMethod: "esp32", serialPort: kPort, esp32Probe: { ...kProbe, ...probe } });
}

describe("bridge serial write path card", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    {
      language: "en",
      link: "Serial link on /dev/ttyUSB0 · open",
      touch: "Touch-move rate250 Hz of 500 Hz · held down by the load clamp",
      write: [
        "412 batches · 655 frames · 19840 bytes in 1.002 s · 310 ms ago",
        "port write p50 0.176 · p99 0.96 · max 2.1 ms",
        "completion p50 0.768 · p99 2.304 · max 5.2 ms",
        "errors 0 · zero writes 1 · stalls 2 · cursor deadline hits 3",
      ],
      census: [
        "generated 3760 · offered 3737 · written 3702 · failed 1 · folded 48",
        "skipped: no route 0 · phone absent 5 · unchanged 140",
        "generation balances",
        "writer is off by 2",
        "2 still queued at the writer",
      ],
    },
    {
      language: "zh-Hans",
      link: "串口链路 /dev/ttyUSB0 · 已打开",
      touch: "触摸移动频率250 Hz / 500 Hz · 已被负载限速压低",
      write: [
        "412 批 · 655 帧 · 19840 字节，用时 1.002 秒 · 310 毫秒前",
        "端口写入 p50 0.176 · p99 0.96 · 最大 2.1 毫秒",
        "写入完成 p50 0.768 · p99 2.304 · 最大 5.2 毫秒",
        "错误 0 · 零字节写入 1 · 停顿 2 · 光标超时 3",
      ],
      census: [
        "生成 3760 · 交给写入器 3737 · 已写入 3702 · 失败 1 · 合并 48",
        "跳过：无路由 0 · 手机不在 5 · 未变化 140",
        "生成侧收支平衡",
        "写入侧差 2",
        "写入器中仍排队 2 个",
      ],
    },
  ])("shows a clamped link's figures in $language", async ({ language, link, touch, write, census }) => {
    await show(<BridgeSerialCard />, { esp32_serial_diagnostics: () => statuses.clamped }, language);
    expect(text("bridge-figures-link")).toBe(link);
    expect(figureIds()).toEqual([
      "bridge-figure-touch-rate",
      "bridge-figure-cursor-rate",
      "bridge-figure-write",
      "bridge-figure-write-run",
      "bridge-figure-firmware",
      "bridge-figure-egress",
      "bridge-figure-census",
    ]);
    expect(text("bridge-figure-touch-rate")).toBe(touch);
    const lines = (id: string) => [...screen.getByTestId(id).querySelectorAll(".vt-mono")].map((node) => node.textContent);
    expect(lines("bridge-figure-write")).toEqual(write);
    expect(lines("bridge-figure-census")).toEqual(census);
    expect(lines("bridge-figure-cursor-rate")).toEqual(["60 Hz"]);
  });

  it.each([
    { language: "en", none: "The bridge is not connected." },
    { language: "zh-Hans", none: "桥接器未连接。" },
  ])("says the bridge is not connected without a link, and keeps the process-wide figures ($language)", async ({ language, none }) => {
    await show(<BridgeSerialCard />, { esp32_serial_diagnostics: () => statuses.noLink }, language);
    expect(text("bridge-figures-link")).toBe(none);
    expect(figureIds()).toEqual(["bridge-figure-cursor-rate", "bridge-figure-egress", "bridge-figure-census"]);
  });

  it("reads the figures at once and every second while live, not while paused, and names a failed read", async () => {
    vi.useFakeTimers();
    let fail = false;
    const double = await show(<BridgeSerialCard />, {
      esp32_serial_diagnostics: () => (fail ? Promise.reject("state links missing") : statuses.clamped),
    });
    const polls = () => double.callsOf("esp32_serial_diagnostics").length;
    expect(polls()).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    expect(polls()).toBe(3);
    fireEvent.click(screen.getByTestId("bridge-serial-live"));
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(polls()).toBe(3);
    fail = true;
    fireEvent.click(screen.getByTestId("bridge-serial-live"));
    await settle();
    expect(polls()).toBe(4);
    expect(text("bridge-figures-failed")).toBe("The serial figures could not be read.");
    expect(screen.queryByTestId("bridge-figures")).toBeNull();
  });
});

describe("stored bridge switches", () => {
  it.each([
    {
      name: "load clamp",
      card: <BridgeSerialCard />,
      key: "vt_esp32_load_clamp_off",
      command: "esp32_set_load_clamp",
      switchId: "bridge-load-clamp",
      stored: "1",
      shown: [{ enabled: false }],
      startsOn: false,
      toggled: { enabled: true, stored: null },
    },
    {
      name: "load clamp",
      card: <BridgeSerialCard />,
      key: "vt_esp32_load_clamp_off",
      command: "esp32_set_load_clamp",
      switchId: "bridge-load-clamp",
      stored: null,
      shown: [],
      startsOn: true,
      toggled: { enabled: false, stored: "1" },
    },
    {
      name: "write-window log",
      card: <WriteWindowLogCard />,
      key: "vt_serial_write_window_log",
      command: "esp32_set_write_window_log",
      switchId: "write-window-log-switch",
      stored: "1",
      shown: [{ enabled: true }],
      startsOn: true,
      toggled: { enabled: false, stored: null },
    },
    {
      name: "write-window log",
      card: <WriteWindowLogCard />,
      key: "vt_serial_write_window_log",
      command: "esp32_set_write_window_log",
      switchId: "write-window-log-switch",
      stored: null,
      shown: [],
      startsOn: false,
      toggled: { enabled: true, stored: "1" },
    },
  ])("$name stored as $stored: told when shown $shown, toggled to $toggled.enabled", async (row) => {
    if (row.stored) localStorage.setItem(row.key, row.stored);
    const double = await show(row.card, { esp32_serial_diagnostics: () => statuses.noLink, [row.command]: () => null });
    expect(double.callsOf(row.command)).toEqual(row.shown);
    expect(screen.getByTestId(row.switchId).getAttribute("aria-checked")).toBe(String(row.startsOn));
    fireEvent.click(screen.getByTestId(row.switchId));
    await settle();
    expect(double.callsOf(row.command)).toEqual([...row.shown, { enabled: row.toggled.enabled }]);
    expect(localStorage.getItem(row.key)).toBe(row.toggled.stored);
    expect(screen.getByTestId(row.switchId).getAttribute("aria-checked")).toBe(String(!row.startsOn));
  });

  it.each([
    {
      language: "en",
      note: "Off: only seconds with errors, stalls or missed cursor deadlines are logged.",
      none: "The bridge is not connected; the log starts with its next link.",
      failed: "The setting could not be passed on to the desktop program.",
    },
    {
      language: "zh-Hans",
      note: "已关闭：只记录出现错误、停顿或光标超时的秒。",
      none: "桥接器未连接；日志将在下次连接时开始。",
      failed: "无法把该设置传给桌面程序。",
    },
  ])("the per-second log card without a bridge, and a refused toggle ($language)", async ({ language, note, none, failed }) => {
    await show(<WriteWindowLogCard />, { esp32_set_write_window_log: () => Promise.reject("missing argument") }, language);
    expect(text("write-window-log-note")).toBe(note);
    expect(text("write-window-log-none")).toBe(none);
    fireEvent.click(screen.getByTestId("write-window-log-switch"));
    await settle();
    expect(text("write-window-log-status")).toBe(failed);
  });
});

describe("bridge target platform card", () => {
  it.each([
    { language: "en", none: "The bridge is not connected.", drops: "Touches dropped because all ten fingers were in use: 7" },
    { language: "zh-Hans", none: "桥接器未连接。", drops: "因十个手指全被占用而丢弃的触摸：7" },
  ])("without a bridge says so, asks the bridge nothing and still shows the finger drops ($language)", async ({ language, none, drops }) => {
    const double = await show(<BridgeProfileCard />, { runtime_engine_finger_drops: () => 7 }, language);
    expect(text("bridge-profile-none")).toBe(none);
    expect(text("bridge-finger-drops")).toBe(drops);
    expect(double.callsOf("esp32_get_profile")).toEqual([]);
  });

  it.each([
    { answer: () => "ios", language: "en", current: "The bridge runs its iPhone and iPad profile.", probe: "ios" },
    { answer: () => "android", language: "zh-Hans", current: "桥接器当前使用 Android 配置。", probe: "android" },
    { answer: () => null, language: "en", current: "The bridge has not reported a platform.", probe: "android" },
    {
      answer: () => Promise.reject("serial_open_failed: /dev/ttyUSB0: Permission denied"),
      language: "en",
      current: "The platform could not be read: serial_open_failed: /dev/ttyUSB0: Permission denied",
      probe: "android",
    },
    {
      answer: () => Promise.reject("probe_join_failed: cancelled"),
      language: "zh-Hans",
      current: "无法读取平台：probe_join_failed: cancelled",
      probe: "android",
    },
  ])("reads the profile of the chosen port: $current", async ({ answer, language, current, probe }) => {
    withBridge();
    const double = await show(<BridgeProfileCard />, { esp32_get_profile: answer, runtime_engine_finger_drops: () => 0 }, language);
    expect(double.callsOf("esp32_get_profile")).toEqual([{ port: kPort }]);
    expect(text("bridge-profile-current")).toBe(current);
    // the app's probe follows what the bridge reports
    expect(connectionStore.getState().esp32Probe?.profile).toBe(probe);
  });

  it.each([
    {
      answer: () => ({ boardId: "A0B1C2D3E4F5", fwName: { mfr: "", prod: "" }, hidReady: true, sessionWasRunning: false }),
      language: "en",
      outcome: ["Done: the bridge came back as iPhone and iPad and the phone sees it."],
      profile: "ios",
    },
    {
      answer: () => ({ boardId: "A0B1C2D3E4F5", fwName: { mfr: "", prod: "" }, hidReady: false, sessionWasRunning: true }),
      language: "zh-Hans",
      outcome: ["完成：桥接器已以 iPhone 和 iPad 重新上线，正在等待手机。", "为进行更改，正在运行的映射会话已停止。桥接器恢复后请重新开始。"],
      profile: "ios",
    },
    {
      answer: () => Promise.reject({ actualBoardId: null, actualName: null, code: "esp32_profile_unsupported", sessionWasRunning: true }),
      language: "en",
      outcome: [
        "This bridge's firmware is too old to change its profile. Flash the bundled firmware first.",
        "The running mapping session was stopped for the change. Start it again once the bridge is back.",
      ],
      profile: "android",
    },
    {
      answer: () => Promise.reject({ actualBoardId: "FFEEDDCCBBAA", actualName: null, code: "esp32_profile_verify_failed", sessionWasRunning: false }),
      language: "zh-Hans",
      outcome: ["更改后桥接器以另一个平台或另一块板重新上线。", "重新上线的是另一块板：FFEEDDCCBBAA。"],
      profile: "android",
    },
    {
      answer: () => Promise.reject({ actualBoardId: null, actualName: null, code: "serial_busy", sessionWasRunning: false }),
      language: "en",
      outcome: ["Another program holds the port. Close it, then probe again."],
      profile: "android",
    },
    {
      answer: () => Promise.reject({ actualBoardId: null, actualName: null, code: "esp32_link_lost", sessionWasRunning: false }),
      language: "en",
      outcome: ["The change did not go through (esp32_link_lost)."],
      profile: "android",
    },
  ])("changes the profile and says how it went: $outcome", async ({ answer, language, outcome, profile }) => {
    withBridge();
    const double = await show(
      <BridgeProfileCard />,
      { esp32_get_profile: () => "android", esp32_set_profile: answer, runtime_engine_finger_drops: () => 0 },
      language,
    );
    expect((screen.getByTestId("bridge-profile-android") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("bridge-profile-ios"));
    expect(screen.getByTestId("bridge-profile-busy")).toBeTruthy();
    await settle();
    expect(double.callsOf("esp32_set_profile")).toEqual([{ port: kPort, profile: "ios" }]);
    expect(screen.queryByTestId("bridge-profile-busy")).toBeNull();
    expect([...screen.getByTestId("bridge-profile-outcome").children].map((node) => node.textContent)).toEqual(outcome);
    expect(connectionStore.getState().esp32Probe?.profile).toBe(profile);
    expect(screen.getByTestId("bridge-profile-current").dataset.profile).toBe(profile);
  });

  it("keeps a shown outcome in the interface's language", async () => {
    withBridge();
    await show(<BridgeProfileCard />, {
      esp32_get_profile: () => "android",
      esp32_set_profile: () => ({ boardId: "A0B1C2D3E4F5", fwName: { mfr: "", prod: "" }, hidReady: true, sessionWasRunning: false }),
      runtime_engine_finger_drops: () => 0,
    });
    fireEvent.click(screen.getByTestId("bridge-profile-ios"));
    await settle();
    expect(text("bridge-profile-outcome")).toBe("Done: the bridge came back as iPhone and iPad and the phone sees it.");
    await act(async () => void (await i18next.changeLanguage("zh-Hans")));
    expect(text("bridge-profile-outcome")).toBe("完成：桥接器已以 iPhone 和 iPad 重新上线，手机已识别。");
  });

  it("leaves a probe of another port alone", async () => {
    withBridge({ port: "/dev/ttyUSB1" });
    await show(<BridgeProfileCard />, { esp32_get_profile: () => "ios", runtime_engine_finger_drops: () => 0 });
    expect(connectionStore.getState().esp32Probe?.profile).toBe("android");
  });
});

describe("bridge device name card", () => {
  it.each([
    { language: "en", none: "The bridge is not connected." },
    { language: "zh-Hans", none: "桥接器未连接。" },
  ])("without a bridge says so and asks nothing ($language)", async ({ language, none }) => {
    const double = await show(<BridgeNameCard />, {}, language);
    expect(text("bridge-name-none")).toBe(none);
    expect(double.callsOf("esp32_get_name")).toEqual([]);
  });

  it.each([
    { answer: () => ({ mfr: "Merzo", prod: "DI Dozavo" }), language: "en", current: "The phone sees “Merzo DI Dozavo”.", fields: ["Merzo", "DI Dozavo"] },
    { answer: () => ({ mfr: "", prod: "Vokta" }), language: "zh-Hans", current: "手机看到的名称是“Vokta”。", fields: ["", "Vokta"] },
    { answer: () => null, language: "en", current: "The bridge did not tell its name.", fields: ["", ""] },
    {
      answer: () => Promise.reject("serial_open_failed: no such port"),
      language: "zh-Hans",
      current: "无法读取名称：serial_open_failed: no such port",
      fields: ["", ""],
    },
  ])("reads the name: $current", async ({ answer, language, current, fields }) => {
    withBridge();
    const double = await show(<BridgeNameCard />, { esp32_get_name: answer }, language);
    expect(double.callsOf("esp32_get_name")).toEqual([{ port: kPort }]);
    expect(text("bridge-name-current")).toBe(current);
    expect(["bridge-name-mfr", "bridge-name-prod"].map((id) => (screen.getByTestId(id) as HTMLInputElement).value)).toEqual(fields);
  });

  it.each([
    {
      typed: ["  Merzo ", " Pad Bridge "],
      answer: () => ({ boardId: "A0B1C2D3E4F5", fwName: { mfr: "Merzo", prod: "Pad Bridge" }, hidReady: true, sessionWasRunning: true }),
      language: "en",
      sent: { mfr: "Merzo", prod: "Pad Bridge" },
      outcome: [
        "Done: the bridge came back as Merzo Pad Bridge and the phone sees it.",
        "The running mapping session was stopped for the change. Start it again once the bridge is back.",
      ],
      current: "The phone sees “Merzo Pad Bridge”.",
    },
    {
      typed: ["", ""],
      answer: () => ({ boardId: "A0B1C2D3E4F5", fwName: { mfr: "", prod: "Vokta" }, hidReady: false, sessionWasRunning: false }),
      language: "zh-Hans",
      sent: { mfr: "", prod: "" },
      outcome: ["完成：桥接器已以 默认名称 重新上线，正在等待手机。"],
      current: "手机看到的名称是“Merzo DI Dozavo”。",
    },
    {
      typed: ["Merzo", "Pad|Bridge"],
      answer: () => Promise.reject({ actualBoardId: null, actualName: null, code: "esp32_name_invalid", sessionWasRunning: false }),
      language: "en",
      sent: { mfr: "Merzo", prod: "Pad|Bridge" },
      outcome: ["That name is not allowed: the product may not be empty, and each part takes up to 24 plain characters without “|”."],
      current: "The phone sees “Merzo DI Dozavo”.",
    },
    {
      typed: ["Merzo", "Pad Bridge"],
      answer: () =>
        Promise.reject({ actualBoardId: null, actualName: { mfr: "Merzo", prod: "DI Dozavo" }, code: "esp32_name_verify_failed", sessionWasRunning: true }),
      language: "zh-Hans",
      sent: { mfr: "Merzo", prod: "Pad Bridge" },
      outcome: [
        "更改后桥接器以另一个名称或另一块板重新上线。",
        "桥接器重新上线后的名称是“Merzo DI Dozavo”。",
        "为进行更改，正在运行的映射会话已停止。桥接器恢复后请重新开始。",
      ],
      current: "手机看到的名称是“Merzo DI Dozavo”。",
    },
    {
      typed: ["Merzo", "Pad Bridge"],
      answer: () => Promise.reject({ actualBoardId: null, actualName: null, code: "esp32_name_reenum_timeout", sessionWasRunning: false }),
      language: "en",
      sent: { mfr: "Merzo", prod: "Pad Bridge" },
      outcome: ["The bridge took the name but did not come back within 12 seconds. Plug it in again."],
      current: "The phone sees “Merzo DI Dozavo”.",
    },
  ])("renames the bridge: $outcome", async ({ typed, answer, language, sent, outcome, current }) => {
    withBridge();
    const double = await show(<BridgeNameCard />, { esp32_get_name: () => ({ mfr: "Merzo", prod: "DI Dozavo" }), esp32_set_name: answer }, language);
    fireEvent.change(screen.getByTestId("bridge-name-mfr"), { target: { value: typed[0] } });
    fireEvent.change(screen.getByTestId("bridge-name-prod"), { target: { value: typed[1] } });
    fireEvent.click(screen.getByTestId("bridge-name-save"));
    expect((screen.getByTestId("bridge-name-save") as HTMLButtonElement).disabled).toBe(true);
    await settle();
    expect(double.callsOf("esp32_set_name")).toEqual([{ port: kPort, ...sent }]);
    expect([...screen.getByTestId("bridge-name-outcome").children].map((node) => node.textContent)).toEqual(outcome);
    expect(text("bridge-name-current")).toBe(current);
  });
});
