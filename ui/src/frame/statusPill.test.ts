import { describe, expect, it } from "vitest";
import type { DeviceSnapshot } from "../providers";
import type { Esp32Probe } from "../base/connectionStore";
import { statusPill } from "./statusPill";

const phone = { name: "Pixel 8", platformId: "usb:1-2", vid: 0x18d1, pid: 0x4ee7, serial: "A1" };
const other = { ...phone, name: "Galaxy", platformId: "usb:1-3" };

function devices(change: Partial<DeviceSnapshot>): DeviceSnapshot {
  return { state: "disconnected", phones: [], bridges: [], activePhone: null, ...change };
}

const probe = (status: string, port: string | null, profile: string | null = null): Esp32Probe => ({
  status,
  port,
  profile,
  boardId: "b1",
});

describe("status pill", () => {
  it.each([
    // direct cable
    {
      name: "cable running",
      method: "aoa",
      snap: devices({ state: "running", activePhone: phone }),
      ready: [],
      state: "running",
      status: "states.running",
      label: "Pixel 8",
      dot: "--accent",
    },
    {
      name: "active phone ready",
      method: "aoa",
      snap: devices({ state: "connected", phones: [phone], activePhone: phone }),
      ready: [phone.platformId],
      state: "ready",
      status: "states.ready",
      label: "Pixel 8",
      dot: "--ok",
    },
    {
      name: "active phone not ready",
      method: "aoa",
      snap: devices({ state: "connected", phones: [phone, other], activePhone: phone }),
      ready: [other.platformId],
      state: "unactivated",
      status: "states.unactivated",
      label: "Pixel 8",
      dot: "--warn",
    },
    {
      name: "no active phone, one listed ready",
      method: "aoa",
      snap: devices({ state: "connected", phones: [phone, other] }),
      ready: [other.platformId],
      state: "ready",
      status: "states.ready",
      label: "noDevice",
      dot: "--ok",
    },
    {
      name: "nothing attached",
      method: "aoa",
      snap: devices({}),
      ready: [],
      state: "disconnected",
      status: "states.disconnected",
      label: "noDevice",
      dot: "--ink-3",
    },
    // bridge
    {
      name: "bridge running",
      method: "esp32",
      snap: devices({ state: "running" }),
      ready: [],
      state: "running",
      status: "esp32.running",
      label: "esp32.label",
      dot: "--accent",
    },
    {
      name: "bridge offline after a failed probe",
      method: "esp32",
      snap: devices({}),
      probe: probe("timeout", "/dev/ttyUSB0"),
      ready: [],
      state: "absent",
      status: "esp32.absent",
      label: "esp32.label",
      dot: "--ink-3",
    },
    {
      name: "no bridge, probe without port",
      method: "esp32",
      snap: devices({}),
      probe: probe("timeout", ""),
      ready: [],
      state: "detected",
      status: "esp32.detected",
      label: "esp32.label",
      dot: "--ok",
    },
    {
      name: "bridge lacks its driver",
      method: "esp32",
      snap: devices({ bridges: [{ role: "serial_uart", serialDriverOk: false }] }),
      ready: [],
      state: "driverNeeded",
      status: "esp32.driverNeeded",
      label: "esp32.label",
      dot: "--warn",
    },
    {
      name: "bridge detected",
      method: "esp32",
      snap: devices({ bridges: [{ role: "serial_uart", serialDriverOk: true }] }),
      probe: probe("ready", "/dev/ttyUSB0"),
      ready: [],
      state: "detected",
      status: "esp32.detected",
      label: "esp32.label",
      dot: "--ok",
    },
    {
      name: "bridge on an iPad profile",
      method: "esp32",
      snap: devices({ bridges: [{ role: "native_usb", serialDriverOk: true }] }),
      probe: probe("ready", "/dev/ttyACM0", "ios"),
      kind: "ipad",
      ready: [],
      state: "detected",
      status: "esp32.detected",
      label: "esp32.labelIpad",
      dot: "--ok",
    },
  ] as const)("$name", (row) => {
    const pill = statusPill({
      connection: { effectiveMethod: row.method, esp32Probe: "probe" in row ? (row.probe ?? null) : null },
      devices: row.snap,
      isReady: (id) => (row.ready as readonly string[]).includes(id),
      iosDeviceKind: "kind" in row ? row.kind : null,
    });
    expect(pill.state).toBe(row.state);
    expect(pill.statusKey).toBe(row.status);
    expect("key" in pill.label ? pill.label.key : pill.label.text).toBe(row.label);
    expect(pill.dotColor).toBe(row.dot);
  });
});
