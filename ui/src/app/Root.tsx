// One bundle serves every window; the window's label picks the interface and its providers.
import { Suspense, type ReactNode } from "react";
import { CloudProvider } from "../cloud";
import { MainFrame } from "../frame";
import { MappingPage } from "../mapping";
import { NavigationProvider } from "../base/navigation";
import { DeviceProvider } from "../providers";
import { PlatformCapabilitiesProvider } from "../providers";
import { VerificationProvider } from "../providers";
import { PlayProvider } from "../play";
import { ProbePage } from "../probe";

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
          <CloudProvider scope="mapping">
            <MappingPage />
          </CloudProvider>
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
