// The one rule for where a session's reports go when the DI Dozavo bridge is the data route: the
// port chosen on the USB screens, else the port its probe found ready, else the port the open
// bridge route runs on. The port names the device too.
import type { ConnectionState } from "../base/connectionStore";

export interface BridgeOutput {
  deviceSelector: string;
  transport: { kind: "serial"; port: string };
}

export type BridgeConnection = Pick<ConnectionState, "effectiveMethod" | "serialPort" | "esp32Probe">;

export function bridgeOutput(connection: BridgeConnection, routePort: string | null = null): BridgeOutput | null {
  let port = routePort ?? "";
  if (connection.effectiveMethod === "esp32") {
    const probe = connection.esp32Probe;
    const probed = probe?.status === "ready" ? (probe.port ?? "") : "";
    port = connection.serialPort || probed || port;
  }
  return port !== "" ? { deviceSelector: port, transport: { kind: "serial", port } } : null;
}
