// The bridge board as the Diagnostics cards address it: the serial port the app has chosen for
// it, and its profile passed on to the app's probe.
import { connectionStore, useConnection, type ConnectionState } from "../base/connectionStore";

// The chosen port, else the port of the last probe; none while no bridge has been found.
export function bridgePortOf(state: Pick<ConnectionState, "serialPort" | "esp32Probe">): string | null {
  if (state.serialPort) return state.serialPort;
  return state.esp32Probe?.port ? state.esp32Probe.port : null;
}

export function useBridgePort(): string | null {
  return bridgePortOf(useConnection());
}

// The profile the bridge on `port` now runs becomes the probe's, so that the screens that read
// the probe (upload hint, platform preset, Phone App page) follow a change made here.
export function noteBridgeProfile(port: string, profile: string | null): void {
  const probe = connectionStore.getState().esp32Probe;
  if (probe === null || probe.port !== port || probe.profile === profile) return;
  connectionStore.set({ esp32Probe: { ...probe, profile } });
}
