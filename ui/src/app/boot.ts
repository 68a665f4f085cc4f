import { invoke, showCurrentWindow } from "../ipc/bridge";

export interface BootResult {
  version: string | null;
}

// The window starts hidden: reveal it first, so the splash covers the page while the rest of
// the start-up runs; a failed reveal leaves it to the shell's watchdog.
export async function boot(steps = { showCurrentWindow, invoke }): Promise<BootResult> {
  try {
    await steps.showCurrentWindow();
  } catch {
    // the boot watchdog reveals the window instead
  }
  let version: string | null = null;
  try {
    version = await steps.invoke<string>("app_version");
  } catch {
    version = null;
  }
  return { version };
}
