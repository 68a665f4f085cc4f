// Simplified Chinese texts, the same keys as the English tables.
import { bridgeZhHans } from "./bridgeZhHans";
import { editorZhHans } from "./editorZhHans";
import { diagnosticsZhHans } from "./diagnosticsZhHans";
import { usbZhHans } from "./usbZhHans";
import { cloudZhHans } from "./cloudZhHans";
import { cursorLinkZhHans } from "./cursorLinkZhHans";
import { lanZhHans } from "./lanZhHans";
import { firewallZhHans } from "./firewallZhHans";
import { mappingZhHans } from "./mappingZhHans";
import { kScreenNamespaces, kSizeUnits, type Tables } from "./en";

export const zhHans: Tables = {
  common: {
    appName: "Vokta",
    version: "v{{version}}",
    language: { label: "语言", en: "English", "zh-Hans": "简体中文" },
    tempLogs: {
      eyebrow: "本地存储",
      title: "临时日志空间",
      simpleTitle: "临时文件占用",
      description: "应用日志与诊断追踪占用的空间。清理只会重置这些日志文件；设置、配置与缓存图片都会保留。",
      calculating: "正在统计…",
      unavailable: "暂不可用",
      // Chinese has no plural forms: i18next asks for "_other" only; "_one" keeps the tables' keys equal
      fileCount_one: "{{count}} 个日志文件",
      fileCount_other: "{{count}} 个日志文件",
      refresh: "刷新",
      clear: "清理临时日志",
      clearSimple: "清理",
      clearing: "正在清理…",
      safeNote: "清理后，正在使用的日志文件仍可继续写入。",
      cleared: "已从 {{count}} 个文件释放 {{size}}，新的日志会话已就绪。",
      clearedSimple: "已清理 {{size}}。",
      partial: "已释放 {{size}}，但有 {{count}} 个文件未能清理。",
      error: "无法读取或清理日志目录，请重试。",
      units: kSizeUnits,
      categories: {
        appLogs: "应用与会话日志",
        ioTrace: "输入/输出追踪",
        runtimePerf: "运行时性能",
        aimingDebug: "瞄准调试",
        rawTests: "原始坐标测试",
        diagnostics: "诊断导出",
      },
    },
  },
  nav: {
    home: "首页",
    usb: "USB 设备管理",
    library: "配置库",
    inbox: "截图收件箱",
    app: "手机 App",
    diagnostics: "诊断",
    editing: "EDITING",
    backToLibrary: "返回配置库",
  },
  titlebar: {
    states: { disconnected: "DISCONNECTED", unactivated: "未就绪", ready: "READY", running: "MAPPING" },
    esp32: {
      label: "VT 桥接器",
      labelIphone: "VT 桥接器 · iPhone",
      labelIpad: "VT 桥接器 · iPad",
      absent: "桥接器离线",
      driverNeeded: "需装驱动",
      detected: "桥接器就绪",
      running: "MAPPING",
    },
    noDevice: "无设备",
    settings: "设置",
    settingsUpdate: "设置 — 有可用更新",
    help: "帮助",
    window: { minimize: "最小化", maximize: "最大化", restore: "还原", close: "关闭" },
  },
  settings: {
    title: "设置",
    tabs: { appearance: "外观", advanced: "高级", about: "关于" },
    accent: "强调色",
    accents: { green: "绿色", cyan: "青色", amber: "琥珀", magenta: "品红" },
    fontSize: "字体大小",
    fontSizeLevel: "第 {{level}} 级",
    fontSizeHint: "缩放整个界面，切换后立即生效。",
    advanced: {
      fingerTrails: {
        title: "手指轨迹显示",
        description: "显示映射窗口里的虚拟触点轨迹。",
        modes: { off: "关闭", simple: "简单", fancy: "绚丽" },
        notes: {
          off: "已关闭：映射窗口不会创建轨迹 canvas。",
          simple: "简单模式：只画短线和触点闪烁，显示开销更低。",
          fancy: "绚丽模式：使用彩色渐隐轨迹，预览更丰富但显示开销更高。",
        },
      },
    },
    about: {
      tagline: "手游键鼠映射工具",
      currentVersion: "当前版本",
      latestVersion: "最新版本",
      newAvailable: "有新版本可用",
      website: "官网",
      checkUpdate: "检查更新",
      checking: "检查中…",
      upToDate: "已是最新版本。",
      checkError: "检查失败——请重试。",
      diagnosticsUnlocked: "已开启诊断界面。",
    },
  },
  editor: {
    ...editorZhHans,
    leaveConfirm: {
      title: "放弃未保存的修改？",
      body: "此配置有未保存的修改，离开将丢弃它们。",
      stay: "继续编辑",
      discard: "放弃",
    },
  },
  help: {
    title: "帮助",
    close: "关闭",
    sections: {
      phone: {
        title: "连接手机",
        body: "用 USB 数据线连接安卓手机。在首页点击开始会话即可将手机切换到配件模式：请在手机上接受提示。在 Linux 上，当前用户需要通过 udev 规则获得手机 USB 设备的访问权限；缺少权限时，USB 设备页会说明并给出规则。",
      },
      play: {
        title: "开始游戏",
        body: "选择一个映射配置（在首页用“配置…”打开文件，或从配置库中选择），然后点击开始。映射窗口获得焦点时会接管键盘和鼠标；单独按下右 Alt 键可把鼠标交给瞄准，再按一次即可释放。",
      },
      app: {
        title: "手机 App",
        body: "手机上的配套 App 通过局域网与这台电脑配对（手机 App › 配对）。两者必须在同一网络中；这台电脑在 TCP 端口 8421 上提供手机打开的页面，在 UDP 端口 8422 上与 App 通信。",
      },
      cloud: {
        title: "配置与账户",
        body: "配置和底图保存在你的 Vokta 账户中；这台电脑上的配置文件无需服务也能使用。收件箱存放用作底图的截图。",
      },
      trouble: {
        title: "遇到问题时",
        body: "诊断页可运行 USB 诊断并上传日志以获取支持。日志位于数据文件夹下的 logs 中。",
      },
    },
  },
  play: {
    phone: "{{name}} · {{platformId}}",
    noPhone: "未连接手机",
    onBridge: "通过 VT 桥接器 · {{port}} 运行",
    bridgePhone: "VT 桥接器（{{port}}）后的手机",
    noBridgePort: "已选择 VT 桥接器，但它还没有就绪的端口：请在 USB 页面选择它的端口，或等待探测回答",
    phoneLabel: "手机",
    start: "开始会话",
    profileLabel: "配置…",
    profile: "配置：{{name}}",
    untitled: "未命名配置",
    noFile: "未选择文件",
    notProfile: '不是映射配置：没有 "scenes" 列表',
    refused: "未载入 {{file}}：{{reason}}",
    badPayload: "未载入 {{file}}：Vokta 无法读取此配置（{{message}}）",
    badPayloadAt: "未载入 {{file}}：Vokta 无法读取{{place}}的值（{{message}}）",
    place: { scene: "第 {{number}} 个场景", namedScene: "第 {{number}} 个场景“{{name}}”", field: "字段 `{{field}}` ", separator: "，" },
    play: "开始游戏",
    stop: "停止",
    status: { idle: "空闲", session: "会话运行中", playing: "游戏中", error: "错误：{{code}}" },
  },
  ...kScreenNamespaces,
  app: { ...kScreenNamespaces.app, ...firewallZhHans },
  ...cloudZhHans,
  ...cursorLinkZhHans,
  usb: usbZhHans,
  bridge: bridgeZhHans,
  diagnostics: diagnosticsZhHans,
  mapping: mappingZhHans,
  ...lanZhHans,
};
