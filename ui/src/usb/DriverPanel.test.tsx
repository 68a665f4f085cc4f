import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { CommandHandler } from "../testing/bridgeDouble";
import { kDesktopCapabilities, renderShell, settle } from "../testing/renderShell";

const kPhone = { name: "Pixel 7", platformId: "usb:1-4", vid: 0x18d1, pid: 0x4ee7, serial: null, state: "unactivated" };
const kFlags = { is_composite_parent: false, is_hub: false, is_hid_input: false, is_mass_storage: false, already_winusb: false };

function listed(id: string, change: Record<string, unknown> = {}) {
  return {
    instance_id: id,
    hardware_ids: [`${id}&HW`],
    class: null,
    current_service: null,
    current_inf: null,
    friendly_name: null,
    class_code: "0x06",
    subclass: "0x01",
    protocol: "0x01",
    function_label: null,
    is_composite_parent: false,
    safety_flags: kFlags,
    recommendation: "recommended",
    dossier: { target: { hardware_id: `${id}&TARGET` } },
    ...change,
  };
}

const inspected = (interfaces: unknown[]) => ({ ok: true, data: { kind: "inspect", interfaces }, trace_id: "t" });

async function openUsb(table: Record<string, CommandHandler>) {
  const shell = await renderShell({
    platform_capabilities: () => ({ ...kDesktopCapabilities, platform: "windows", needsDriverActivation: true }),
    device_snapshot: () => ({ state: "unactivated", phones: [kPhone], bridges: [] }),
    check_aoa_support: () => ({ status: "cannot_open", version: null, reason: "winusb_not_bound" }),
    driver_list_recovery_points: () => ({ ok: true, data: { kind: "recovery_points", points: [] } }),
    ...table,
  });
  fireEvent.click(screen.getByTestId("nav-usb"));
  await settle();
  return shell;
}

describe("the driver panel's body after an inspection", () => {
  it.each([
    {
      name: "a helper error with a text",
      answer: () => ({ ok: false, error: { code: "setupapi_failed" } }),
      text: "Windows could not enumerate the device interfaces.",
    },
    { name: "a helper error without a text", answer: () => ({ ok: false, error: { code: "bogus_code" } }), text: "Could not inspect this phone (bogus_code)." },
    { name: "a failure without a code", answer: () => ({ ok: false }), text: "The driver helper failed without a reason." },
    {
      name: "a rejected call",
      answer: () => {
        throw "invalid args";
      },
      text: "The driver helper could not be reached.",
    },
    { name: "nothing listed", answer: () => inspected([]), text: "The phone reported no USB functions." },
    { name: "an answer of another kind", answer: () => ({ ok: true, data: { kind: "status" } }), text: "The phone reported no USB functions." },
  ])("$name", async ({ answer, text }) => {
    await openUsb({ driver_helper_inspect: answer });
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it("shows unbindable records as disabled rows, without an install button", async () => {
    const parent = listed("USB\\VID_18D1&PID_4EE7\\1", {
      is_composite_parent: true,
      recommendation: "locked",
      safety_flags: { ...kFlags, is_composite_parent: true },
    });
    const bare = listed("USB\\VID_18D1&PID_4EE7&MI_01\\2", { dossier: undefined, function_label: "ADB" });
    await openUsb({ driver_helper_inspect: () => inspected([parent, bare]) });
    await screen.findByText("No safe target was found. The inspected device node is shown below.");
    const rows = within(screen.getByTestId("panel-disabled-rows")).getAllByTestId("iface-row");
    expect(rows.map((r) => r.getAttribute("aria-disabled"))).toEqual(["true", "true"]);
    expect(screen.getByText("Locked — composite parent; binding this would break it.")).toBeTruthy();
    expect(screen.queryByTestId("panel-install")).toBeNull();
  });

  it("a click on a locked row keeps the selection and an already bound one shows as installed", async () => {
    const locked = listed("CDC", { recommendation: "locked", function_label: "CDC" });
    const bound = listed("MTP", { safety_flags: { ...kFlags, already_winusb: true } });
    await openUsb({ driver_helper_inspect: () => inspected([bound, locked]) });
    await screen.findByTestId("iface-installed");
    fireEvent.click(screen.getByTestId("panel-advanced-toggle"));
    fireEvent.click(within(screen.getByTestId("panel-advanced")).getByTestId("iface-pick"));
    await settle();
    const selected = screen.getAllByTestId("iface-row").filter((r) => r.getAttribute("data-selected") === "true");
    expect(selected.map((r) => r.getAttribute("data-instance-id"))).toEqual(["MTP"]);
    expect(screen.getByText("The selected function already runs the VT Driver.")).toBeTruthy();
  });
});

const kPlan = {
  source: "cache",
  packageKey: "drv_0123456789abcdef0123456789abcdef",
  targetHardwareId: "MTP&TARGET",
  interface: { instanceId: "MTP", hardwareId: "MTP&TARGET" },
  recoveryPoint: { instanceId: "MTP", hardwareId: "MTP&TARGET", originalDriverState: "needs_winusb_binding" },
  verification: { infSha256: "pass", catSha256: "pass", packageSha256: "skipped", hardwareIdMatch: "pass", authenticode: "skipped", passed: true },
  packageZipPath: "C:\\staged\\package.zip",
  dryRun: true,
  ready: true,
};

describe("the wizard's failures", () => {
  it.each([
    {
      name: "a plan refused with a cloud error shows its code's text",
      plan: () => {
        throw { code: "network_error", status: null, traceId: null, developerMessage: "" };
      },
      bind: () => null,
      code: "network_error",
    },
    {
      name: "a plan refused without a code",
      plan: () => {
        throw "worker gone";
      },
      bind: () => null,
      code: "driver_plan_failed",
    },
    {
      name: "a rejected bind",
      plan: () => kPlan,
      bind: () => {
        throw "elevation";
      },
      code: "driver_bind_failed",
    },
    { name: "a bind failure without a code", plan: () => kPlan, bind: () => ({ ok: false }), code: "driver_bind_failed" },
    { name: "a bind answer of another kind", plan: () => kPlan, bind: () => ({ ok: true, data: { kind: "restore" } }), code: "driver_bind_malformed" },
    { name: "a cancelled prompt", plan: () => kPlan, bind: () => ({ ok: false, error: { code: "uac_cancelled" } }), code: "uac_cancelled" },
  ])("$name", async ({ plan, bind, code }) => {
    const shell = await openUsb({
      driver_helper_inspect: () => inspected([listed("MTP")]),
      driver_resolve_install_plan: plan,
      driver_helper_bind: bind,
    });
    fireEvent.click(await screen.findByTestId("panel-install"));
    fireEvent.click(screen.getByTestId("wizard-continue"));
    if (code !== "network_error" && code !== "driver_plan_failed") {
      fireEvent.click(await screen.findByTestId("wizard-install"));
    }
    const error = await screen.findByTestId("wizard-error");
    expect(error.getAttribute("data-code")).toBe(code);
    expect(screen.queryByTestId("wizard-partial")).toBeNull();
    expect(screen.queryByTestId("wizard-restore")).toBeNull();
    // "Try again" repeats the failed step.
    const before = shell.double.calls.length;
    fireEvent.click(screen.getByTestId("wizard-retry"));
    await waitFor(() => expect(screen.getByTestId("wizard-error")).toBeTruthy());
    const again = shell.double.calls.slice(before).map((c) => c.command);
    expect(again).toContain(code === "network_error" || code === "driver_plan_failed" ? "driver_resolve_install_plan" : "driver_helper_bind");
  });

  it.each([
    ["package_sha256_mismatch", "changed after it was verified"],
    ["driver_package_open_failed", "could not open the staged driver package"],
    ["driver_package_too_large", "larger than the driver helper accepts"],
    ["driver_files_changed", "changed after the driver helper wrote and checked them"],
    ["driver_package_extract_failed", "could not unpack the driver package into its own folder"],
    ["inf_io", "could not write the driver files into its own folder"],
    ["state_io", "could not save the recovery point in its own folder"],
  ])("a bind refused with %s says why", async (code, text) => {
    await openUsb({
      driver_helper_inspect: () => inspected([listed("MTP")]),
      driver_resolve_install_plan: () => kPlan,
      driver_helper_bind: () => ({ ok: false, error: { code } }),
    });
    fireEvent.click(await screen.findByTestId("panel-install"));
    fireEvent.click(screen.getByTestId("wizard-continue"));
    fireEvent.click(await screen.findByTestId("wizard-install"));
    const error = await screen.findByTestId("wizard-error");
    expect(error.getAttribute("data-code")).toBe(code);
    expect(error.textContent).toContain(text);
  });

  it("files changed while a package was installed that could not be taken out offer the restore", async () => {
    await openUsb({
      driver_helper_inspect: () => inspected([listed("MTP")]),
      driver_resolve_install_plan: () => kPlan,
      driver_helper_bind: () => ({
        ok: false,
        error: { code: "driver_files_changed", details: { state_path: "C:/state.json", installed_oem_inf: "oem42.inf" } },
      }),
    });
    fireEvent.click(await screen.findByTestId("panel-install"));
    fireEvent.click(screen.getByTestId("wizard-continue"));
    fireEvent.click(await screen.findByTestId("wizard-install"));
    expect((await screen.findByTestId("wizard-error")).getAttribute("data-code")).toBe("driver_files_changed");
    expect(screen.getByTestId("wizard-partial")).toBeTruthy();
  });

  it("a failed upload keeps the offer", async () => {
    await openUsb({
      driver_helper_inspect: () => inspected([listed("MTP")]),
      driver_resolve_install_plan: () => ({ ...kPlan, packageZipPath: undefined }),
      feedback_upload_logs: () => {
        throw { code: "network_error", status: null, traceId: null, developerMessage: "" };
      },
    });
    fireEvent.click(await screen.findByTestId("panel-install"));
    fireEvent.click(screen.getByTestId("wizard-continue"));
    fireEvent.click(await screen.findByTestId("wizard-install"));
    expect((await screen.findByTestId("wizard-error")).getAttribute("data-code")).toBe("driver_package_not_staged");
    fireEvent.click(screen.getByTestId("wizard-upload"));
    expect(await screen.findByText("The logs could not be uploaded. Try again later.")).toBeTruthy();
    expect(screen.getByTestId("wizard-upload-offer")).toBeTruthy();
    fireEvent.click(screen.getByTestId("wizard-upload-skip"));
    expect(screen.queryByTestId("wizard-upload-offer")).toBeNull();
  });
});

describe("a phone on the rejected-device list", () => {
  it.each([
    ["is marked", { reason: "no hid" }, true],
    ["is not marked", undefined, false],
  ])("the panel notes the attempt when the phone %s", async (_name, rejected, noted) => {
    await renderShell({
      platform_capabilities: () => ({ ...kDesktopCapabilities, platform: "windows", needsDriverActivation: true }),
      device_snapshot: () => ({ state: "unactivated", phones: [{ ...kPhone, rejected }], bridges: [] }),
      check_aoa_support: () => ({ status: "cannot_open", version: null, reason: "winusb_not_bound" }),
      driver_list_recovery_points: () => ({ ok: true, data: { kind: "recovery_points", points: [] } }),
      driver_helper_inspect: () => inspected([listed("MTP")]),
    });
    fireEvent.click(screen.getByTestId("nav-usb"));
    await settle();
    const panel = await screen.findByTestId("driver-panel");
    const note = within(panel).queryByTestId("panel-rejected-note");
    expect(note !== null).toBe(noted);
    if (note) {
      expect(note.textContent).toContain("known not to work with");
      // between the subheading and the explanation
      const heading = within(panel).getByText("Pick a USB function to install the VT Driver on");
      expect(heading.compareDocumentPosition(note) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
      const explain = note.nextElementSibling;
      expect(explain?.className).toBe("vt-hint");
    }
  });
});
