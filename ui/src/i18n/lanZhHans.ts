// Simplified Chinese texts of the LAN screens: the network picker and the bridge's iOS check dialog.
import type { lanEn } from "./lanEn";

export const lanZhHans: typeof lanEn = {
  lan: {
    network: "网络：{{network}} · {{kind}} · {{ip}}（{{profile}}）",
    networkNoProfile: "网络：{{network}} · {{kind}} · {{ip}}",
    none: "未找到可用的局域网连接。",
    switch: "切换",
    confirm: "请确认这是手机所用的网络。",
    recommended: "推荐",
    failed: "无法切换网络：{{code}}",
    kinds: { wifi: "Wi-Fi", ethernet: "以太网", vpn: "VPN", virtual: "虚拟网卡", tunnel: "隧道", unknown: "其他" },
    profiles: { domain: "域", private: "专用", public: "公用" },
  },
  iosCheck: {
    title: "iOS 触控自检",
    hint: "请在与本机同一 Wi-Fi 下，用 iPhone 或 iPad 的 Safari 扫描此码，并保持页面打开。",
    qr: "iOS 自检页面的二维码",
    failed: "自检无法开始：{{code}}",
    waiting: "正在等待手机…",
    device: "{{device}} · iOS {{version}}",
    deviceUnknownVersion: "{{device}} · iOS 版本未知",
    unknownDevice: "未知设备",
    screen: "屏幕 {{width}} × {{height}}",
    oldIos: "此 iOS 版本低于 18，经桥接的触控可能无法使用，请先升级手机系统。",
    lines: {
      oneTouch: "单指",
      twoTouches: "双指",
      pointer: "鼠标指针",
      key: "键盘",
    },
    mostTouches: "最多同时手指数：{{count}}",
    seen: "已收到",
    notSeen: "未收到",
    restart: "重新生成",
    close: "完成",
  },
};
