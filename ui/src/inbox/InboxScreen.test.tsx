import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderShell, settle } from "../testing/renderShell";

const anonymous = { identityType: "anonymous", subjectId: "anon", user: null, expiresAt: null, mergeStatus: null };
const map = {
  id: "m1",
  source: "desktop_file",
  originalFilename: "<b>shot</b>.png",
  contentType: "image/png",
  sizeBytes: 1536,
  width: 2400,
  height: 1080,
  sha256: "",
  status: "ready",
  thumbnailStatus: "ready",
  thumbnailUrl: null,
  createdAt: null,
  updatedAt: null,
};

async function openInbox(table: Parameters<typeof renderShell>[0] = {}) {
  const view = await renderShell({
    session_ensure: () => anonymous,
    profiles_list: () => [],
    basemaps_list: () => [map],
    basemap_cached_image: () => ({ dataUrl: null }),
    ...table,
  });
  fireEvent.click(screen.getByTestId("nav-inbox"));
  await settle();
  return view;
}

describe("inbox screen", () => {
  it("refuses a file without an extension before any command", async () => {
    const { double } = await openInbox();
    fireEvent.change(screen.getByTestId("inbox-file-input"), { target: { files: [new File(["x"], "shot")] } });
    await settle();
    expect(screen.getByTestId("inbox-upload-rows").textContent).toContain("Failed: Only PNG, JPEG and WebP images can be uploaded.");
    expect(double.callsOf("basemap_upload")).toEqual([]);
  });

  it("shows a phone's file name as text", async () => {
    await openInbox();
    expect(screen.getByText("<b>shot</b>.png")).toBeTruthy();
    expect(screen.getByTestId("basemap-size").textContent).toBe("1.5 KB");
  });

  it("asks before deleting a base map in use, with its number of uses", async () => {
    let confirmed = false;
    const { double } = await openInbox({
      basemap_delete: (args) => {
        confirmed = (args.args as { confirm: boolean }).confirm;
        if (!confirmed) return Promise.reject({ code: "basemap_in_use", status: 409, traceId: null, developerMessage: "", details: { referenceCount: 3 } });
        return { deleted: true, referenceCount: 3 };
      },
    });
    fireEvent.click(screen.getByTestId("basemap-delete-m1"));
    await settle();
    expect(screen.getByTestId("basemap-uses").textContent).toBe("3 profile scenes use this base map. Delete it anyway?");
    fireEvent.click(screen.getByTestId("basemap-delete-confirm"));
    await settle();
    expect(double.callsOf("basemap_delete").map((a) => (a.args as { confirm: boolean }).confirm)).toEqual([false, true]);
    expect(screen.queryByTestId("basemap-m1")).toBeNull();
  });

  it("follows only its own session's phone uploads and shows the QR code as a picture", async () => {
    const { double } = await openInbox({
      lan_upload_start: () => ({ token: "t1", bookmarkUrl: "http://192.168.1.5:8423/u/t1", qrSvg: '<svg onload="x"></svg>', reachable: false }),
      lan_upload_stop: () => null,
      cursor_link_trusted: () => ({ id: "phone" }),
    });
    fireEvent.click(screen.getByTestId("inbox-phone"));
    await settle();
    const qr = screen.getByTestId("phone-qr") as HTMLImageElement;
    expect(qr.tagName).toBe("IMG");
    expect(qr.src.startsWith("data:image/svg+xml;charset=utf-8,")).toBe(true);
    expect(document.querySelector("[data-testid=phone-upload-dialog] svg")).toBeNull();
    expect(screen.getByTestId("phone-offline")).toBeTruthy();
    expect(screen.getByTestId("phone-app-hint").textContent).toBe(
      "Your paired phone can upload straight from the Vokta App — no scan needed. This code stays here as a fallback.",
    );
    expect(screen.getByTestId("phone-offline").textContent).toBe("No local network was found. Connect this PC to Wi-Fi or a LAN, then reopen.");
    double.fire("vokta://lan-upload", { phase: "uploading", token: "other" });
    await settle();
    expect(screen.getByTestId("phone-steps").dataset.step).toBe("waiting");
    double.fire("vokta://lan-upload", { phase: "uploading", token: "t1", filename: "a.jpg" });
    await settle();
    expect(screen.getByTestId("phone-steps").dataset.step).toBe("uploading");
    expect(screen.getByTestId("phone-steps").textContent).toContain("Transferring");
    double.fire("vokta://lan-upload", { phase: "done", token: "t1", filename: "a.jpg", basemap: { ...map, id: "m2", originalFilename: "" } });
    await settle();
    expect(screen.getByTestId("phone-received").textContent).toContain("a.jpg");
    double.fire("vokta://lan-upload", { phase: "done", token: "t1", basemap: { ...map, id: "m3", originalFilename: "" } });
    await settle();
    expect(screen.getByTestId("phone-received").textContent).toContain("Untitled");
    fireEvent.click(screen.getByTestId("phone-regenerate"));
    await settle();
    expect(double.callsOf("lan_upload_stop")).toEqual([{ token: "t1" }]);
    // a new code starts over: the screenshots of the old one are no longer listed
    expect(screen.queryByTestId("phone-received")).toBeNull();
  });

  it.each([
    [{ code: "basemap_too_large" }, "Failed: The image is larger than 8 MB."],
    [{ code: "lan_read_failed" }, "Failed: The phone's upload broke off before it was complete."],
    [{}, "Failed: Unknown error."],
  ])("marks the step an upload failed on, with the text of its code (%j)", async (fields, text) => {
    const { double } = await openInbox({
      lan_upload_start: () => ({ token: "t1", bookmarkUrl: "http://192.168.1.5:8421/", qrSvg: "<svg></svg>", reachable: true }),
      lan_upload_stop: () => null,
      cursor_link_trusted: () => null,
    });
    fireEvent.click(screen.getByTestId("inbox-phone"));
    await settle();
    double.fire("vokta://lan-upload", { phase: "uploading", token: "t1", filename: "a.jpg" });
    double.fire("vokta://lan-upload", { phase: "error", token: "t1", filename: "a.jpg", ...fields });
    await settle();
    const steps = screen.getByTestId("phone-steps");
    expect(steps.dataset.step).toBe("uploading");
    expect(steps.querySelector(".vt-step-failed")?.textContent).toBe("Transferring");
    expect(screen.getByTestId("phone-step-error").textContent).toBe(text);
  });

  it.each([
    { name: "no network to offer", code: "no_lan_candidate", text: "No local network was found. Connect this PC to Wi-Fi or a LAN, then reopen." },
    { name: "no server", code: "lan_server_unavailable", text: "The phone upload service is not available." },
  ])("words a start failure as a sentence: $name", async ({ code, text }) => {
    // lan_upload_start refuses with the bare code
    await openInbox({
      lan_upload_start: () => Promise.reject(code),
      cursor_link_trusted: () => null,
    });
    fireEvent.click(screen.getByTestId("inbox-phone"));
    await settle();
    expect(screen.getByTestId("phone-error").textContent).toBe(text);
  });

  it("words the inbox's phone notices as the service's sentences", async () => {
    const { double } = await openInbox();
    double.fire("vokta://lan-upload", { phase: "uploading", token: "", filename: "a.jpg" });
    await settle();
    expect(screen.getByTestId("ingest-notice").textContent).toBe("Receiving a screenshot from the phone…");
    double.fire("vokta://lan-upload", { phase: "error", token: "", filename: "a.jpg", code: "network_error" });
    await settle();
    expect(screen.getByTestId("ingest-notice").textContent).toBe("The phone screenshot arrived but could not be saved to the inbox.");
  });
});
