// The script's start-up, the same in every window. No native call is awaited, so the interface
// renders even when the desktop side answers slowly or not at all.
import { invoke, showCurrentWindow, windowLabel } from "../ipc/bridge";
import { setupLanguage } from "../i18n";
import { applyAccent, applyFontScale, readAccent, readFontScale } from "../base/appearance";
import { bootLog } from "../base/bootLog";
import { installContextMenuBlock } from "../base/contextMenu";
import { reapplyIoTrace } from "../base/ioTrace";
import { installProbeShortcut } from "./probeShortcut";
import { applyRawInputOptions } from "../base/rawInputOptions";
import { removeObsoleteKeys } from "../base/storage";

export const kWindowIconPath = "icons/32x32.png";

export interface BootSteps {
  showCurrentWindow: () => Promise<void>;
  invoke: <T>(command: string, args?: Record<string, unknown>) => Promise<T>;
  setupLanguage: () => Promise<unknown>;
}

const ignore = () => {};

export async function boot(steps: BootSteps = { showCurrentWindow, invoke, setupLanguage: () => setupLanguage() }): Promise<void> {
  steps.showCurrentWindow().catch(ignore);
  await steps.setupLanguage();
  bootLog("main:module");
  applyAccent(readAccent());
  applyFontScale(readFontScale());
  installContextMenuBlock();
  reapplyIoTrace(steps.invoke);
  removeObsoleteKeys();
  applyRawInputOptions(steps.invoke);
  steps.invoke("plugin:window|set_icon", { label: windowLabel(), value: kWindowIconPath }).catch(ignore);
  steps.showCurrentWindow().catch(ignore);
  bootLog("main:render");
  installProbeShortcut(windowLabel());
}
