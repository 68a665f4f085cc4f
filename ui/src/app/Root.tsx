// One bundle serves every window; the window's label picks the interface and its providers.
import { Suspense, useEffect, type ReactNode } from "react";
import { CloudProvider } from "../cloud/CloudProvider";
import { MainFrame } from "../frame/MainFrame";
import { NavigationProvider } from "../frame/navigation";
import { DeviceProvider } from "../providers/DeviceProvider";
import { PlatformCapabilitiesProvider } from "../providers/PlatformCapabilities";
import { VerificationProvider } from "../providers/VerificationProvider";
import { PlayProvider } from "../play/PlayProvider";
import { ProbePage } from "../probe/ProbePage";
import { hideSplash } from "./splash";

// The mapping screen comes with the input-capture subsystem; until then its window shows an
// empty surface that still takes the splash away.
function WindowScreen({ name }: { name: string }) {
  useEffect(() => hideSplash(), []);
  return <div className="vt-window-screen" data-testid={`screen-${name}`} />;
}

export function MainProviders({ children }: { children: ReactNode }) {
  return (
    <PlatformCapabilitiesProvider>
      <CloudProvider>
        <DeviceProvider>
          <VerificationProvider>
            <NavigationProvider>
              <PlayProvider>{children}</PlayProvider>
            </NavigationProvider>
          </VerificationProvider>
        </DeviceProvider>
      </CloudProvider>
    </PlatformCapabilitiesProvider>
  );
}

export function Root({ label }: { label: string }) {
  if (label === "native-probe") return <ProbePage />;
  if (label === "mapping") {
    return (
      <Suspense fallback={null}>
        <PlatformCapabilitiesProvider>
          <WindowScreen name="mapping" />
        </PlatformCapabilitiesProvider>
      </Suspense>
    );
  }
  return (
    <Suspense fallback={null}>
      <MainProviders>
        <MainFrame />
      </MainProviders>
    </Suspense>
  );
}
