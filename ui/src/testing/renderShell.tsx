// Renders the main window's frame inside its providers, over a bridge double.
import { act, render } from "@testing-library/react";
import { MainProviders } from "../app/Root";
import { MainFrame } from "../frame";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type CommandHandler } from "./bridgeDouble";
import { kDesktopCapabilities } from "./desktopCapabilities";

export { kDesktopCapabilities };

export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

export async function renderShell(table: Record<string, CommandHandler> = {}, label = "main") {
  await setupLanguage();
  await i18next.changeLanguage("en");
  const double = createBridgeDouble(label, {
    platform_capabilities: () => kDesktopCapabilities,
    app_version: () => "0.10.3100",
    ...table,
  });
  setBridgeForTesting(double.bridge);
  const view = render(
    <MainProviders>
      <MainFrame />
    </MainProviders>,
  );
  await settle();
  return { ...view, double };
}
