import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderShell, settle } from "../testing/renderShell";

const offer = (force: boolean) => ({
  versionName: "0.10.3200",
  url: "https://dl.example/setup.exe",
  size: 2000,
  md5: "ab",
  force,
  contentType: 1,
  notices:
    "## Fixes\n<script>alert(1)</script>\n![x](https://cdn.example/x.png)\n[site](https://vokta.example/) [bad](javascript:alert(1)) [mail](mailto:a@b.cn)",
});

async function showOffer(force: boolean) {
  const view = await renderShell({
    session_ensure: () => ({ identityType: "anonymous", subjectId: "a", user: null, expiresAt: null, mergeStatus: null }),
    profiles_list: () => [],
    basemaps_list: () => [],
    app_update_check: () => offer(force),
    app_update_download: () => null,
  });
  await settle();
  return view;
}

describe("update dialog", () => {
  it("renders the notes as Markdown without markup, pictures or script links", async () => {
    const { double } = await showOffer(false);
    const notes = screen.getByTestId("release-notes");
    expect(notes.querySelector("h2")?.textContent).toBe("Fixes");
    expect(notes.querySelector("script, img")).toBeNull();
    expect(notes.textContent).toContain("<script>alert(1)</script>");
    for (const name of ["site", "bad", "mail"]) {
      const link = [...notes.querySelectorAll("a")].find((a) => a.textContent === name);
      if (link) fireEvent.click(link);
    }
    expect(double.callsOf("plugin:opener|open_url")).toEqual([{ url: "https://vokta.example/" }, { url: "mailto:a@b.cn" }]);
  });

  it.each([
    { force: false, closes: true },
    { force: true, closes: false },
  ])("a click outside or Escape closes it: $closes (forced $force)", async ({ force, closes }) => {
    await showOffer(force);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("update-dialog") === null).toBe(closes);
    if (!closes) {
      fireEvent.mouseDown(screen.getAllByTestId("modal-backdrop")[0]);
      expect(screen.getByTestId("update-dialog")).toBeTruthy();
      expect(screen.queryByTestId("update-snooze")).toBeNull();
    }
  });

  it("shows the download's progress, then its error with a retry", async () => {
    const { double } = await showOffer(false);
    fireEvent.click(screen.getByTestId("update-upgrade"));
    await settle();
    act(() => double.fire("vokta://app-update", { kind: "progress", received: 1500, total: 0, code: "" }));
    expect(screen.getByTestId("update-progress").dataset.percent).toBe("75");
    fireEvent.mouseDown(screen.getAllByTestId("modal-backdrop")[0]);
    expect(screen.getByTestId("update-dialog")).toBeTruthy();
    act(() => double.fire("vokta://app-update", { kind: "error", received: 0, total: 0, code: "update_download_failed" }));
    expect(screen.getByTestId("update-error").textContent).toBe("The update failed: the installer could not be downloaded. Check the network and try again.");
    fireEvent.click(screen.getByTestId("update-upgrade"));
    await settle();
    expect(double.callsOf("app_update_download")).toHaveLength(2);
  });
});
