import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderShell, settle } from "../testing/renderShell";

const summary = {
  id: "p1",
  name: "Ranked",
  channels: ["pad"],
  currentVersion: 2,
  currentVersionId: null,
  configSchemaVersion: "1.0",
  minClientVersion: null,
  createdAt: null,
  updatedAt: null,
};

describe("play panel and the library", () => {
  it.each([
    { name: "its stored document", configData: { name: "Ranked", scenes: [{ id: "s" }] }, loaded: { name: "Ranked", scenes: [{ id: "s" }] } },
    { name: "a document made from the profile", configData: null, loaded: { schemaVersion: "1.0", name: "Ranked", channels: ["pad"], scenes: [] } },
  ])("offers the active profile beside a file, loading $name", async ({ configData, loaded }) => {
    const { double } = await renderShell({
      session_ensure: () => ({ identityType: "anonymous", subjectId: "a", user: null, expiresAt: null, mergeStatus: null }),
      profiles_list: () => [summary],
      profile_get: () => ({ ...summary, configData }),
      basemaps_list: () => [],
      profile_templates_list: () => [],
      profile_share_codes_redeemed: () => [],
      runtime_engine_load: () => Promise.reject("engine_not_running"),
    });
    await settle();
    fireEvent.click(screen.getByTestId("play-active-profile"));
    await settle();
    expect(screen.getByTestId("play-profile").textContent).toBe("Profile: Ranked");
    expect(double.callsOf("runtime_engine_load")).toEqual([{ payload: { config: loaded } }]);
  });
});
