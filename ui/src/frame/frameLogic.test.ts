import { describe, expect, it } from "vitest";
import { formatSize } from "../base/formatSize";
import { UnlockGesture } from "./unlockGesture";

const units = { bytes: "B", kb: "KB", mb: "MB", gb: "GB" } as const;

describe("size text", () => {
  it.each([
    { bytes: 0, text: "0 B" },
    { bytes: -5, text: "0 B" },
    { bytes: 1023, text: "1,023 B" },
    { bytes: 1024, text: "1.0 KB" },
    { bytes: 1536, text: "1.5 KB" },
    { bytes: 150 * 1024, text: "150 KB" },
    { bytes: 100 * 1024 * 1024, text: "100 MB" },
    { bytes: 2.25 * 1024 * 1024, text: "2.3 MB" },
    { bytes: 5 * 1024 ** 3, text: "5.0 GB" },
    { bytes: 3 * 1024 ** 4, text: "3,072 GB" },
  ])("$bytes bytes are $text", ({ bytes, text }) => {
    expect(formatSize(bytes, "en", (u) => units[u])).toBe(text);
  });
});

describe("unlock gesture", () => {
  const run = (times: number[]) => {
    const gesture = new UnlockGesture();
    return times.map((t) => gesture.click(t));
  };

  it("four clicks, a pause, then two more stay locked", () => {
    expect(run([0, 100, 200, 300, 2600, 2700])).not.toContain(true);
  });

  it("five clicks within two seconds unlock on the fifth", () => {
    expect(run([0, 400, 800, 1200, 2000])).toEqual([false, false, false, false, true]);
  });

  it("counts only the clicks of the last two seconds", () => {
    expect(run([0, 1500, 1600, 1700, 2001, 2100])).toEqual([false, false, false, false, false, true]);
  });
});
