import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { DriverJournalLog } from "./DriverJournalLog";

async function show(table: Record<string, CommandHandler>) {
  await setupLanguage();
  await i18next.changeLanguage("en");
  const double = createBridgeDouble("main", table);
  setBridgeForTesting(double.bridge);
  render(<DriverJournalLog />);
  return double;
}

describe("driver diagnostics log", () => {
  it.each([
    ["a refused journal call", () => Promise.reject("journal unavailable")],
    ["an answer that is no list", () => ({ entries: [] })],
  ])("shows %s as an empty log", async (_, journal) => {
    await show({ diagnostics_journal: journal });
    expect(await screen.findByText("No driver events have been recorded yet.")).toBeTruthy();
  });

  it("names an unknown event by itself and reports a failed export", async () => {
    await show({
      diagnostics_journal: () => [{ event_id: "e1", at: "2026-12-16T09:12:31.5Z", event: "future_event", outcome: "weird" }],
      diagnostics_export: () => Promise.reject("disk full"),
    });
    expect(await screen.findByText("future_event")).toBeTruthy();
    expect(screen.getByTestId("journal-mark").textContent).toBe("–");
    fireEvent.click(screen.getByTestId("journal-export"));
    expect(await screen.findByText("The diagnostics export could not be written.")).toBeTruthy();
    expect(screen.queryByTestId("journal-reveal")).toBeNull();
  });

  it("says so when the exported file cannot be shown in its folder", async () => {
    const double = await show({
      diagnostics_journal: () => [],
      diagnostics_export: () => ({ path: "/home/u/.config/com.merzo.vokta/logs/driver-journal.json", count: 3 }),
      "plugin:opener|reveal_item_in_dir": () =>
        Promise.reject("opening file:///home/u/.config/com.merzo.vokta/logs failed: No application is registered as handling this file"),
    });
    fireEvent.click(screen.getByTestId("journal-export"));
    fireEvent.click(await screen.findByTestId("journal-reveal"));
    expect((await screen.findByTestId("journal-reveal-failed")).textContent).toBe(
      "The folder could not be shown: opening file:///home/u/.config/com.merzo.vokta/logs failed: No application is registered as handling this file",
    );
    expect(double.callsOf("plugin:opener|reveal_item_in_dir")).toEqual([{ paths: ["/home/u/.config/com.merzo.vokta/logs/driver-journal.json"] }]);
  });
});
