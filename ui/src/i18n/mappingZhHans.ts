// Simplified Chinese texts of the mapping window, the same keys as the English table.
import type { mappingEn } from "./mappingEn";

export const mappingZhHans: typeof mappingEn = {
  kinds: {
    Tap: "点击",
    Dpad: "方向键",
    Aiming: "瞄准",
    FreeLook: "自由视角",
    SimpleSwipe: "滑动",
    Macro: "宏",
    Recoil: "压枪",
  },
  standsFor: "此画面代表 {{phone}} 的场景“{{scene}}”，这里不显示手机本身的屏幕。",
  thePhone: "手机",
  noProfile: "尚未加载配置。请在主窗口点击“开始游戏”。",
  capture: {
    mouseTaken: "鼠标已接管",
    mouseFree: "鼠标未接管",
    keyboard: "此窗口在前台时，按键发送到手机；切换到其他窗口即可释放键盘。",
    release: "单独按一下右 Alt 释放鼠标。Esc 会发送给游戏，不会释放鼠标。",
    take: "单独按一下右 Alt 接管鼠标。",
  },
  trails: "手指轨迹：{{mode}}",
};
