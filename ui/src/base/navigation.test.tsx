import { act, fireEvent, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { NavigationProvider, useNavigation, type Navigation } from "./navigation";

let nav: Navigation;

function Probe({ dirty }: { dirty: boolean }) {
  nav = useNavigation();
  const { view, registerLeaveGuard } = nav;
  useEffect(() => {
    if (view === "editor") registerLeaveGuard(() => dirty);
  }, [view, dirty, registerLeaveGuard]);
  return <div data-testid="view">{view}</div>;
}

async function mount(dirty = true) {
  await setupLanguage();
  await i18next.changeLanguage("en");
  render(
    <NavigationProvider>
      <Probe dirty={dirty} />
    </NavigationProvider>,
  );
}

const view = () => screen.getByTestId("view").textContent;

describe("navigation", () => {
  it("holds a navigation out of unsaved work until the user chooses", async () => {
    await mount();
    act(() => nav.openEditor("p-1", "home", { run: true }));
    expect(view()).toBe("editor");
    expect(nav.editingProfileId).toBe("p-1");
    expect(nav.autoStartRun).toBe(true);

    act(() => nav.navigate("usb"));
    expect(screen.getByText("Discard unsaved changes?")).toBeTruthy();
    fireEvent.click(screen.getByText("Keep editing"));
    expect(view()).toBe("editor");
    expect(screen.queryByText("Discard unsaved changes?")).toBeNull();

    act(() => nav.navigate("usb"));
    fireEvent.click(screen.getByText("Discard"));
    expect(view()).toBe("usb");
    expect(nav.editingProfileId).toBeNull();
    expect(nav.autoStartRun).toBe(false);

    // the guard was forgotten with the editor
    act(() => nav.navigate("inbox"));
    expect(view()).toBe("inbox");
    expect(screen.queryByText("Discard unsaved changes?")).toBeNull();
  });

  it("counts Escape in the leave dialog as stay", async () => {
    await mount();
    act(() => nav.openEditor("p-1"));
    act(() => nav.closeEditor());
    expect(screen.getByText("Discard unsaved changes?")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(view()).toBe("editor");
  });

  it("returns to the origin and keeps the library intent only in the library", async () => {
    await mount(false);
    act(() => nav.openEditor("p-2", "home"));
    act(() => nav.closeEditor());
    expect(view()).toBe("home");
    act(() => nav.openTemplateLibrary());
    expect(view()).toBe("library");
    expect(nav.libraryIntent).toBe("templates");
    act(() => nav.navigate("app"));
    expect(nav.libraryIntent).toBeNull();
  });
});
