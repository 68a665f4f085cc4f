import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { RemoteImage, templateAssetKey, templateCoverKey } from "./CachedImage";

describe("remote images", () => {
  it.each([
    { failures: 1, placeholder: false },
    { failures: 2, placeholder: true },
    { failures: 3, placeholder: true },
  ])("fetch past the cache once when the picture fails to decode ($failures failures)", async ({ failures, placeholder }) => {
    const double = createBridgeDouble("main", { remote_image_cached: () => ({ dataUrl: "data:image/png;base64,AAAA" }) });
    setBridgeForTesting(double.bridge);
    render(<RemoteImage cacheKey="k" url="https://cdn.example/a.png" alt="cover" />);
    await settle();
    for (let i = 0; i < failures; i++) {
      const image = screen.queryByRole("img");
      if (image) fireEvent.error(image);
      await settle();
    }
    expect(double.callsOf("remote_image_cached")).toEqual([
      { args: { cacheKey: "k", url: "https://cdn.example/a.png", force: false } },
      { args: { cacheKey: "k", url: "https://cdn.example/a.png", force: true } },
    ]);
    expect(screen.queryByTestId("image-placeholder") !== null).toBe(placeholder);
  });

  it("shows the placeholder without a data URL", async () => {
    setBridgeForTesting(createBridgeDouble("main", { remote_image_cached: () => ({ dataUrl: null }) }).bridge);
    render(<RemoteImage cacheKey="k" url={null} alt="cover" />);
    await settle();
    expect(screen.getByTestId("image-placeholder")).toBeTruthy();
  });

  it.each([
    { url: "http://cdn.example/a.png", word: "Picture not shown: it is not served over https." },
    { url: "https://cdn.example/a.png", word: "" },
    { url: "http://127.0.0.1:8080/a.png", word: "" },
  ])("says why a picture over plain http is not shown ($url)", async ({ url, word }) => {
    await setupLanguage();
    await i18next.changeLanguage("en");
    setBridgeForTesting(
      createBridgeDouble("main", {
        remote_image_cached: () =>
          Promise.reject({ code: "basemap_download_failed", developerMessage: "download refused: plain http is accepted only for a loopback host" }),
      }).bridge,
    );
    render(<RemoteImage cacheKey="k" url={url} alt="cover" />);
    await settle();
    expect(screen.getByTestId("image-placeholder").textContent).toBe(word);
  });

  it("names template pictures by a cleaned slug, time and asset key", () => {
    expect(templateCoverKey("pubg/ranked mode", null)).toBe("template-pubg_ranked_mode-na-cover");
    expect(templateAssetKey("a".repeat(90), "2026-01-02T03:04:05Z", "map:1", "original")).toBe(
      `template-${"a".repeat(80)}-2026-01-02T03_04_05Z-asset-map_1-original`,
    );
  });
});
