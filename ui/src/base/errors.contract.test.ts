// What every native command the web app calls may refuse with, written as the desktop program
// sends it, and the code the one error reader gives the screens for it: a bare code is that code
// (with its cause), a text that names no code is "unknown" so that the screen's own fallback
// applies, and a record gives its `code` (or the USB layer's `kind`).
import { describe, expect, it } from "vitest";
import { BridgeMissingError } from "../ipc/bridge";
import { kUnknownCode, readError, refusalText } from "./errors";

interface Refusal {
  command: string;
  situation: string;
  sent: unknown;
  code: string;
}

const row = (command: string, situation: string, sent: unknown, code: string): Refusal => ({ command, situation, sent, code });
// A bare code, alone or before its cause: the reader hands it on whole.
const coded = (command: string, situation: string, text: string): Refusal => row(command, situation, text, text);
// A text that names no code.
const worded = (command: string, situation: string, text: string): Refusal => row(command, situation, text, kUnknownCode);

// desktop/base/commands/command_args.cpp: the texts of a missing key, a malformed value and a
// managed state that is not there.
const missingKey = (command: string, key: string) => `command ${command} missing required key ${key}`;
const invalidArgs = (command: string, key: string, fault: string) => `invalid args \`${key}\` for command \`${command}\`: ${fault}`;
const notManaged = (command: string, key: string) =>
  `state not managed for field \`${key}\` on command \`${command}\`. You must call \`.manage()\` before using this command`;
// desktop/base/commands/blocking_work.hpp: blocking work the stopped pool dropped unrun.
const kDropped = "blocking task dropped before it ran";
// desktop/base/commands/dispatcher.cpp: an answer whose text cannot be written as JSON.
const kBadAnswer = "JSON error: invalid UTF-8 in a string of the result";
// platform/linux/error.cpp: how an operating system failure reads.
const kOsError = "Function not implemented (os error 38)";

interface Frame {
  args?: Array<[key: string, fault: string]>;
  states?: string[];
  task?: boolean; // answered from a task: the dispatcher needs the runtime first
  blocking?: boolean; // its work runs on the runtime's blocking pool; a failed task answers its text
  textAnswer?: boolean; // its answer carries text from files, the system or the board
}

// The refusals a command gives before its own work: its arguments by key, its managed states,
// its task and blocking work, and an answer the dispatcher cannot write.
function frame(command: string, { args = [], states = [], task = false, blocking = false, textAnswer = false }: Frame): Refusal[] {
  return [
    ...(task ? [worded(command, "no runtime to answer from", notManaged(command, "runtime"))] : []),
    ...args.flatMap(([key, fault]) => [
      worded(command, `no "${key}" given`, missingKey(command, key)),
      worded(command, `a malformed "${key}"`, invalidArgs(command, key, fault)),
    ]),
    ...states.map((key) => worded(command, `state "${key}" not managed`, notManaged(command, key))),
    ...(blocking && !task ? [worded(command, "no runtime for its blocking work", notManaged(command, "runtime"))] : []),
    ...(blocking ? [worded(command, "its blocking task dropped", kDropped)] : []),
    ...(textAnswer ? [worded(command, "an answer with text that is no UTF-8", kBadAnswer)] : []),
  ];
}

// core/api/error.cpp to_json: the web app's form of an ApiError, null for what is absent and
// "details" only when there are details.
function apiError(code: string, more: { status?: number; traceId?: string; developerMessage?: string; details?: unknown } = {}) {
  const { status = null, traceId = null, developerMessage = null, details } = more;
  return details === undefined ? { code, status, traceId, developerMessage } : { code, status, traceId, developerMessage, details };
}

const failed = (command: string, situation: string, code: string, developerMessage?: string): Refusal =>
  row(command, situation, apiError(code, { developerMessage }), code);

// A cloud command (desktop/account/session/cloud_command.hpp): the shared client under "state",
// its record under "args", one job on the blocking pool (cloud_call.cpp), and what the service
// (core/api/response.cpp) or the client (core/api/request.cpp) refused with.
function cloud(command: string, argsFault: string, own: Refusal[] = []): Refusal[] {
  return [
    ...frame(command, { args: [["args", argsFault]], states: ["state"], task: true }),
    failed(command, "its job failed", "internal_error", `blocking job failed: ${kDropped}`),
    failed(command, "the service not reached", "network_error", "Could not resolve host: api.vokta.example"),
    failed(command, "an answer that cannot be read", "invalid_response", "missing field `data` at line 1 column 2"),
    row(
      command,
      "the service's own refusal",
      apiError("rate_limited", { status: 429, traceId: "5f0c", developerMessage: "too many requests" }),
      "rate_limited",
    ),
    row(command, "a refusal without an error body", apiError("server_error", { status: 502, developerMessage: "<html>Bad Gateway</html>" }), "server_error"),
    row(command, "a refusal whose code is empty", apiError("", { status: 400, traceId: "5f0d", developerMessage: "bad input" }), kUnknownCode),
    row(command, "another desktop took the sign-in", apiError("desktop_session_replaced", { status: 401, traceId: "5f0e" }), "desktop_session_replaced"),
    ...own,
  ];
}

const signedOut = (command: string) => failed(command, "no user signed in", "user_token_required");
// desktop/account/basemaps/image_files.cpp cache_folder: no local data folder for the cache.
const kNoLocalData = "the local data folder is not known";
// desktop/base/commands/app_data_dir.hpp: no application data folder.
const kNoAppData = "the application data folder is not known";

const kAccount: Refusal[] = [
  ...cloud("auth_bind_email", "missing field `email`", [signedOut("auth_bind_email")]),
  ...cloud("auth_change_password", "missing field `oldPassword`", [
    signedOut("auth_change_password"),
    row("auth_change_password", "the old password refused", apiError("invalid_credentials", { status: 400, traceId: "6a1a" }), "invalid_credentials"),
  ]),
  ...cloud("auth_login_email", "invalid type: integer, expected a string", [
    row("auth_login_email", "a code that is wrong or old", apiError("invalid_code", { status: 400, traceId: "6a19" }), "invalid_code"),
  ]),
  ...cloud("auth_login_username", "missing field `password`", [
    row("auth_login_username", "a wrong password", apiError("invalid_credentials", { status: 400, traceId: "6a18" }), "invalid_credentials"),
  ]),
  ...cloud("auth_password_reset_request", "missing field `email`"),
  ...cloud("auth_register_email", "missing field `code`"),
  ...cloud("auth_register_username", "missing field `username`"),
  ...cloud("auth_send_email_code", "missing field `purpose`"),
  ...cloud("auth_set_password", "missing field `newPassword`", [signedOut("auth_set_password")]),
  // desktop/account/session/session_commands.cpp: a failed sign-out carries the identity left.
  ...cloud("auth_logout", "missing field `language`", [
    row(
      "auth_logout",
      "the sign-out not reached, with the identity left",
      apiError("network_error", {
        developerMessage: "Connection timed out",
        details: { identity: { identityType: "user", subjectId: "u-1", user: null, expiresAt: null, mergeStatus: null } },
      }),
      "network_error",
    ),
  ]),
  ...cloud("session_bootstrap", "missing field `language`"),
  // core/api/session_state.cpp: the anonymous session gone while it was renewed.
  ...cloud("session_ensure", "missing field `language`", [failed("session_ensure", "no anonymous session to renew", "no_anonymous_session")]),
  ...cloud("profile_create", "missing field `config`"),
  ...cloud("profile_delete", "missing field `profileId`", [
    row("profile_delete", "a profile that is gone", apiError("not_found", { status: 404 }), "not_found"),
  ]),
  ...cloud("profile_duplicate", "missing field `profileId`"),
  ...cloud("profile_get", "missing field `profileId`", [row("profile_get", "a profile that is gone", apiError("not_found", { status: 404 }), "not_found")]),
  ...cloud("profile_save", "missing field `baseVersion`", [
    row(
      "profile_save",
      "a version edited elsewhere meanwhile",
      apiError("version_conflict", { status: 409, traceId: "6a1b", developerMessage: "stale baseVersion" }),
      "version_conflict",
    ),
  ]),
  ...cloud("profiles_list", "missing field `language`"),
  ...cloud("profile_share_code_create", "missing field `profileId`"),
  ...cloud("profile_share_code_redeem", "missing field `code`", [
    row("profile_share_code_redeem", "a code that is no longer there", apiError("not_found", { status: 404 }), "not_found"),
  ]),
  ...cloud("profile_share_code_refresh", "missing field `code`"),
  ...cloud("profile_share_code_revoke", "missing field `code`"),
  ...cloud("profile_share_codes_list", "missing field `profileId`"),
  ...cloud("profile_share_codes_mine", "missing field `language`"),
  ...cloud("profile_share_codes_redeemed", "missing field `language`"),
  ...cloud("profile_template_get", "missing field `slug`"),
  ...cloud("profile_template_import", "missing field `name`"),
  ...cloud("profile_templates_list", "invalid type: null, expected struct ProfileTemplateFilters"),
  ...cloud("basemaps_list", "missing field `source`"),
  // core/basemaps/prepare.cpp and core/api/presigned_upload.cpp: the picture refused before or
  // during its upload.
  ...cloud("basemap_upload", "missing field `dataBase64`", [
    failed("basemap_upload", "base64 that does not decode", "basemap_unreadable_image", "invalid base64 at offset 12"),
    failed("basemap_upload", "an empty file", "basemap_empty_file"),
    failed("basemap_upload", "a file that is no picture", "basemap_unsupported_type"),
    failed("basemap_upload", "a picture too large", "basemap_too_large"),
    failed("basemap_upload", "the storage refused the bytes", "basemap_upload_failed", "status 403"),
  ]),
  // desktop/account/basemaps/cache_call.hpp: the cache folder is found before any request.
  ...cloud("basemap_delete", "missing field `baseMapId`", [
    failed("basemap_delete", "no cache folder", "basemap_cache_failed", kNoLocalData),
    row("basemap_delete", "a base map profiles still use", apiError("basemap_in_use", { status: 409, traceId: "6a17" }), "basemap_in_use"),
  ]),
  ...cloud("basemap_cached_image", "missing field `variant`", [
    failed("basemap_cached_image", "no cache folder", "basemap_cache_failed", kNoLocalData),
    failed("basemap_cached_image", "the picture not downloaded", "basemap_download_failed", "download refused: not https"),
    failed("basemap_cached_image", "the cached file unreadable", "basemap_cache_failed", "Permission denied (os error 13)"),
  ]),
  // desktop/account/remote_images/remote_image_cache.cpp: the download is core/api/request.cpp's.
  ...cloud("remote_image_cached", "missing field `cacheKey`", [
    failed("remote_image_cached", "no cache folder", "remote_image_cache_failed", kNoLocalData),
    failed("remote_image_cached", "the picture not downloaded", "basemap_download_failed", "Operation timed out"),
  ]),
  // desktop/account/app_update/app_update_commands.cpp: the update state shares the key "state".
  ...cloud("app_update_check", "missing field `language`"),
  ...frame("app_update_download", { states: ["state"] }),
  coded("app_update_download", "a download already running", "update_download_running"),
  // desktop/account/local_profiles/local_profile_commands.cpp and local_profiles.cpp.
  ...frame("local_profile_read", { task: true, args: [["args", "missing field `file`"]], blocking: true, textAnswer: true }),
  coded("local_profile_read", "no application data folder", `app_data_unavailable: ${kNoAppData}`),
  coded("local_profile_read", "a file name that is not plain", "local_profile_bad_name"),
  coded("local_profile_read", "no such profile", "local_profile_missing"),
  coded("local_profile_read", "a link where the file goes", "local_profile_link_refused"),
  coded("local_profile_read", "a file too large", "local_profile_too_large"),
  coded("local_profile_read", "the file unreadable", "local_profile_io: Permission denied"),
  ...frame("local_profile_write", { task: true, args: [["args", "missing field `text`"]], blocking: true }),
  coded("local_profile_write", "no application data folder", `app_data_unavailable: ${kNoAppData}`),
  coded("local_profile_write", "a file name that is not plain", "local_profile_bad_name"),
  coded("local_profile_write", "a text too large", "local_profile_too_large"),
  coded("local_profile_write", "a link where the file goes", "local_profile_link_refused"),
  coded("local_profile_write", "the file not written", "local_profile_io: No space left on device"),
];

// desktop/bridge/serial_link/serial_link.hpp: a serial port that would not open, with the cause
// the user can act on, and the claims another run holds on a port.
const kOpenFailures = [
  "serial_open_failed",
  "serial_open_failed: not_listed",
  "serial_open_failed: permission_denied",
  "serial_open_failed: busy",
  "port_busy_flashing",
  "port_busy_diagnostic",
];
const openFailures = (command: string) => kOpenFailures.map((code) => coded(command, `the port refused (${code})`, code));

const kBridge: Refusal[] = [
  // desktop/bridge/ch340/ch340_commands.cpp and ch340_driver.cpp.
  coded("ch340_install_driver", "no installer shipped", "installer_not_bundled"),
  coded("ch340_install_driver", "the installer's digest not readable", "installer_unverified"),
  coded("ch340_install_driver", "an installer that is not the shipped one", "installer_hash_mismatch"),
  coded("ch340_install_driver", "the elevated start failed", "launch_failed"),
  coded("ch340_install_driver", "the elevation declined", "uac_cancelled"),
  // desktop/bridge/esp32_route/route_commands.cpp.
  ...frame("esp32_route_status", { states: ["route"], textAnswer: true }),
  ...frame("esp32_route_retry_now", { states: ["route"] }),
  // desktop/bridge/firmware/firmware_commands.cpp: every problem of the bundle is in the answer.
  ...frame("firmware_bundle_report", { textAnswer: true }),
  ...frame("firmware_bundled_version", { textAnswer: true }),
  // desktop/bridge/firmware_flash/flash_commands.cpp and firmware_flash.cpp.
  ...frame("firmware_flash", {
    args: [
      ["port", "invalid type: integer `3`, expected a string"],
      ["baud", "invalid value: integer `-1`, expected u32"],
    ],
    states: ["state"],
  }),
  coded("firmware_flash", "a flash already running", "flash_in_progress"),
  coded("firmware_flash", "a port that is not this computer's", "port_not_found"),
  coded("firmware_flash", "the port claimed by a diagnostic scan", "port_busy_diagnostic"),
  coded("firmware_flash", "the port claimed by a flash", "port_busy_flashing"),
  coded("firmware_flash", "the bridge link holding the port again", "port_busy_link_active"),
  coded("firmware_flash", "no flashing tool shipped", "espflash_not_bundled"),
  coded("firmware_flash", "no firmware images shipped", "firmware_not_bundled"),
  coded("firmware_flash", "its threads would not start", "flash_start_failed"),
  // desktop/bridge/serial_status/serial_diag_commands.cpp.
  ...frame("esp32_serial_diagnostics", { states: ["links"], textAnswer: true }),
  ...frame("esp32_set_load_clamp", { args: [["enabled", 'invalid type: string "on", expected a boolean']], states: ["links"] }),
  ...frame("esp32_set_write_window_log", { args: [["enabled", "invalid type: null, expected a boolean"]] }),
];

// desktop/usb/bridge_board/bridge_board_commands.cpp change_error: a change that failed, its
// keys sorted, with what the bridge came back as when it could be read.
function changeFailure(code: string, seen: { sessionWasRunning?: boolean; actualName?: { mfr: string; prod: string }; actualBoardId?: string } = {}) {
  const { sessionWasRunning = false, actualName = null, actualBoardId = null } = seen;
  return { actualBoardId, actualName, code, sessionWasRunning };
}
const changeRefused = (command: string, situation: string, code: string, seen?: Parameters<typeof changeFailure>[1]) =>
  row(command, situation, changeFailure(code, seen), code);

// desktop/usb/hid_session/hid_session_state.cpp and the transports it opens (desktop/usb/hid_transport).
const kSessionStarts = [
  "session_already_running",
  "no_devices_requested",
  "hid_worker_spawn_failed",
  "device_not_found",
  "hid_open_failed_permission_denied",
  "hid_open_failed_device_busy",
  "hid_open_failed_winusb_not_bound",
  "hid_open_failed_device_gone",
  "hid_register_failed",
  "ios_profile_not_ready",
  ...kOpenFailures,
];

// desktop/usb/devices/accessory_commands.cpp find_device and pal/usb_error.cpp display_text: the
// phone looked up, and the activation's failure as text.
const kNoSuchPhone = "no device with platform_id bus-001/addr-004/port-2";
const kEnumerateFailed = "enumerate failed: usb error [Io]: Io (native_code=Some(-1))";

const kUsb: Refusal[] = [
  // desktop/usb/bridge_board/serial_port_commands.cpp: a listing whose task failed is empty.
  ...frame("hid_serial_ports", { task: true, textAnswer: true }),
  ...frame("hid_serial_ports_detail", { task: true, textAnswer: true }),
  ...frame("esp32_probe", { task: true, states: ["serial"], args: [["port", "invalid type: null, expected a string"]], textAnswer: true }),
  coded("esp32_probe", "its blocking task dropped", `probe_join_failed: ${kDropped}`),
  ...openFailures("esp32_probe"),
  // desktop/usb/bridge_board/bridge_exchanges.cpp: the reading commands answer the open failure.
  ...frame("esp32_get_name", { task: true, states: ["serial"], args: [["port", "invalid type: integer `4`, expected a string"]], textAnswer: true }),
  coded("esp32_get_name", "its blocking task dropped", `probe_join_failed: ${kDropped}`),
  ...openFailures("esp32_get_name"),
  ...frame("esp32_get_profile", { task: true, states: ["serial"], args: [["port", "invalid type: integer `4`, expected a string"]] }),
  coded("esp32_get_profile", "its blocking task dropped", `probe_join_failed: ${kDropped}`),
  ...openFailures("esp32_get_profile"),
  // A change folds a claimed port into the plain open failure; the board's "ERR:" lines come as
  // codes of their own (desktop/bridge/app_link/bridge_reply.cpp).
  ...frame("esp32_set_name", {
    task: true,
    states: ["serial"],
    args: [
      ["port", "invalid type: null, expected a string"],
      ["mfr", "invalid type: integer `1`, expected a string"],
      ["prod", "invalid type: null, expected a string"],
    ],
  }),
  changeRefused("esp32_set_name", "a name the bridge cannot hold", "esp32_name_invalid"),
  changeRefused("esp32_set_name", "the port would not open", "serial_open_failed"),
  changeRefused("esp32_set_name", "the port busy", "serial_open_failed: busy"),
  changeRefused("esp32_set_name", "firmware too old to be named", "esp32_naming_unsupported"),
  changeRefused("esp32_set_name", "no board id before the handshake", "esp32_name_probe_failed"),
  changeRefused("esp32_set_name", "the command not acknowledged", "esp32_name_write_failed"),
  changeRefused("esp32_set_name", "the board could not store it", "esp32_name_store_failed"),
  changeRefused("esp32_set_name", "back with another name", "esp32_name_verify_failed", { actualName: { mfr: "Espressif", prod: "ESP32-S3" } }),
  changeRefused("esp32_set_name", "back as another board", "esp32_name_verify_failed", { actualBoardId: "a0:b1:c2:d3:e4:f5" }),
  changeRefused("esp32_set_name", "not back in time", "esp32_name_reenum_timeout", { sessionWasRunning: true }),
  changeRefused("esp32_set_name", "its blocking task dropped", "esp32_name_write_failed", { sessionWasRunning: true }),
  ...frame("esp32_set_profile", {
    task: true,
    states: ["serial"],
    args: [
      ["port", "invalid type: null, expected a string"],
      ["profile", "invalid type: boolean `true`, expected a string"],
    ],
  }),
  changeRefused("esp32_set_profile", "a profile that is neither ios nor android", "esp32_profile_invalid"),
  changeRefused("esp32_set_profile", "the port refused", "serial_open_failed: permission_denied"),
  changeRefused("esp32_set_profile", "firmware too old for profiles", "esp32_profile_unsupported"),
  changeRefused("esp32_set_profile", "no board id before the handshake", "esp32_name_probe_failed"),
  changeRefused("esp32_set_profile", "the command not acknowledged", "esp32_profile_write_failed"),
  changeRefused("esp32_set_profile", "back with the other profile", "esp32_profile_verify_failed"),
  changeRefused("esp32_set_profile", "not back in time", "esp32_profile_reenum_timeout"),
  // desktop/usb/devices/accessory_commands.cpp: the USB layer's failures reach these as text.
  ...frame("activate_aoa", { states: ["app"], args: [["args", "missing field `platformId`"]] }),
  worded("activate_aoa", "the phones not listed", kEnumerateFailed),
  worded("activate_aoa", "no such phone", kNoSuchPhone),
  worded("activate_aoa", "a phone that offers no accessory mode", "device bus-001/addr-004/port-2 does not advertise AOA protocol"),
  worded(
    "activate_aoa",
    "the phone not opened",
    "open failed during activation: open failed [PermissionDenied] on bus-001/addr-004/port-2: Access (native_code=Some(-3))",
  ),
  worded("activate_aoa", "a step refused", "usb error during activation step `start`: usb error [Pipe]: Pipe (native_code=Some(-9))"),
  worded("activate_aoa", "not back as an accessory", "device did not re-enumerate as AOA within 3000 ms"),
  ...frame("check_aoa_support", { states: ["app"], args: [["args", "missing field `platformId`"]] }),
  worded("check_aoa_support", "the phones not listed", kEnumerateFailed),
  worded("check_aoa_support", "no such phone", kNoSuchPhone),
  ...frame("test_hid_keyboard", { states: ["app"], args: [["args", "missing field `platformId`"]] }),
  worded("test_hid_keyboard", "the phones not listed", kEnumerateFailed),
  worded("test_hid_keyboard", "no such phone", kNoSuchPhone),
  coded("test_hid_keyboard", "the phone in a running session", "hid_session_running"),
  // desktop/usb/devices/device_commands.cpp and connection_intent.hpp.
  ...frame("connection_intent_set", { states: ["state"], args: [["args", "missing field `effectiveMethod`"]] }),
  coded("connection_intent_set", "a method with no route", "invalid_connection_method"),
  ...frame("device_snapshot", { states: ["app", "rejected"], textAnswer: true }),
  // desktop/usb/hid_session/hid_session_commands.cpp and hid_session_state.cpp.
  ...frame("hid_session_start", { states: ["hid"], args: [["args", "invalid type: null, expected internally tagged enum TransportChoice"]] }),
  ...kSessionStarts.map((code) => coded("hid_session_start", `refused (${code})`, code)),
  ...frame("hid_session_stop", { states: ["hid"] }),
];

const kRuntimeEngine: Refusal[] = [
  // desktop/runtime_engine/native_loop/engine_commands.cpp and engine_bridge.cpp; the native
  // input it starts first is desktop/input/native_input/native_input.cpp.
  ...frame("runtime_engine_start", { states: ["bridge"], args: [["inputPath", "invalid type: integer `1`, expected a string"]] }),
  coded("runtime_engine_start", "an input path it does not know", "engine_bad_input_path: legacy"),
  coded("runtime_engine_start", "an engine running on the other path", "engine_input_path_mismatch"),
  coded("runtime_engine_start", "its thread would not start", "engine_thread_spawn_failed: Resource temporarily unavailable"),
  coded("runtime_engine_start", "its queue's waiter not made", `engine_queue_failed: ${kOsError}`),
  coded("runtime_engine_start", "no native input in the application", "native_input_unavailable"),
  coded("runtime_engine_start", "raw input held by the probe", "raw_input_in_use_by_probe"),
  coded("runtime_engine_start", "no mapping window", "mapping_window_not_open"),
  coded("runtime_engine_start", "the input thread would not start", "native_input_thread_failed: Resource temporarily unavailable"),
  coded("runtime_engine_start", "the input thread not ready in time", "native_input_start_timeout"),
  coded("runtime_engine_start", "the input thread ended unasked", "native_input_thread_ended"),
  coded("runtime_engine_start", "the input window not made", "native_input_window_failed: no display"),
  coded("runtime_engine_start", "stopped while it started", "native_input_stopped"),
  ...frame("runtime_engine_stop", { states: ["bridge"] }),
  ...frame("runtime_engine_load", { states: ["bridge"] }),
  worded("runtime_engine_load", 'no "payload" given', missingKey("runtime_engine_load", "payload")),
  coded("runtime_engine_load", "a profile over the size limit", "engine_bad_payload: payload of 4194305 bytes is over the 4194304-byte limit"),
  coded("runtime_engine_load", "a profile the engine refuses", "engine_bad_payload: missing field `scenes`"),
  coded("runtime_engine_load", "no engine running", "engine_not_running"),
  coded("runtime_engine_load", "the engine's queue full", "engine_queue_full"),
  coded("runtime_engine_load", "the web-view engine's thread gone", "engine_thread_gone"),
  ...frame("runtime_engine_set_io_log", { states: ["bridge"], args: [["enabled", "invalid type: integer `1`, expected a boolean"]] }),
  ...frame("runtime_engine_set_trails", { states: ["bridge"], args: [["enabled", "invalid type: null, expected a boolean"]] }),
  coded("runtime_engine_set_trails", "no engine running", "engine_not_running"),
  coded("runtime_engine_set_trails", "the engine's queue full", "engine_queue_full"),
];

// A code whose detail stands in brackets rather than after ": ": the reader finds no code in it,
// so a screen picking its sentence by code would fall back (the Play panel shows the words either
// way). Written by desktop/input/native_input/native_input.cpp open_worker, reached through
// runtime_engine_start.
const kInput: Refusal[] = [
  // desktop/input/native_input/native_input.cpp: the usage in brackets before the cause.
  coded("runtime_engine_start", "raw keyboard input not registered", "register_raw_input_failed(usage=0x6): Access is denied. (os error 5)"),
  // desktop/input/native_input/native_input_commands.cpp.
  ...frame("runtime_set_raw_input_coalesce", { states: ["native_input"], args: [["accept", "invalid type: null, expected a boolean"]] }),
  ...frame("runtime_set_raw_input_overlay", { states: ["native_input"], args: [["enabled", "invalid type: null, expected a boolean"]] }),
  // desktop/input/mapping_window/mapping_window.cpp.
  ...frame("mapping_window_open", { task: true, args: [["args", "missing field `height`"]] }),
  coded("mapping_window_open", "a size that is no positive number", "mapping_window_bad_size"),
  coded("mapping_window_open", "the open window not resized", "mapping_window_resize_failed: no such window"),
  coded("mapping_window_open", "the open window not focused", "mapping_window_focus_failed: no such window"),
  coded("mapping_window_open", "the window not made", "mapping_window_open_failed: no display"),
  ...frame("mapping_window_resize", { task: true, args: [["args", "missing field `aspect`"]] }),
  coded("mapping_window_resize", "an aspect that is no positive number", "mapping_window_bad_aspect"),
  coded("mapping_window_resize", "the window not resized", "mapping_window_resize_failed: no such window"),
  ...frame("mapping_window_close", { task: true }),
  coded("mapping_window_close", "the window not closed", "mapping_window_close_failed: no such window"),
  // desktop/input/input_probe/probe_commands.cpp and native_capture_probe.cpp.
  ...frame("native_probe_start", { task: true, states: ["probe"], args: [["args", "missing field `mode`"]] }),
  coded("native_probe_start", "raw input held by the mapping", "raw_input_in_use_by_mapping"),
  coded("native_probe_start", "state 1 without a clip", "probe_state1_needs_clip"),
  coded("native_probe_start", "a mode it does not know", "probe_bad_mode: state3"),
  coded("native_probe_start", "no probe window", "probe_window_not_open"),
  coded("native_probe_start", "no handle for the window", "probe_hwnd_failed: no input desktop"),
  coded("native_probe_start", "its raw input thread would not start", "probe_rawinput_thread_failed: Resource temporarily unavailable"),
  coded("native_probe_start", "its flush thread would not start", "probe_thread_spawn_failed: Resource temporarily unavailable"),
  ...frame("native_probe_stats", { states: ["probe"] }),
  ...frame("native_probe_stop", { task: true, states: ["probe"] }),
  ...frame("native_probe_window_open", { task: true }),
  coded("native_probe_window_open", "the open window not focused", "probe_focus_failed: no such window"),
  coded("native_probe_window_open", "the window not made", "probe_open_failed: no display"),
  // desktop/input/mapping_capture/mapping_native_capture.cpp and raw_input_users.hpp.
  ...frame("mapping_native_capture_start", { task: true, states: ["state"], args: [["args", "missing field `flushHz`"]] }),
  coded("mapping_native_capture_start", "raw input held by native input", "raw_input_in_use_by_native_input"),
  coded("mapping_native_capture_start", "a mode it does not know", "native_capture_bad_mode: state9"),
  coded("mapping_native_capture_start", "no mapping window", "mapping_window_not_open"),
  coded("mapping_native_capture_start", "no handle for the window", "native_capture_hwnd_failed: no window system"),
  coded("mapping_native_capture_start", "its flush thread would not start", "native_capture_thread_spawn_failed: Resource temporarily unavailable"),
  coded("mapping_native_capture_start", "its raw input thread would not start", "native_capture_rawinput_thread_failed: Resource temporarily unavailable"),
  ...frame("mapping_native_capture_stop", { task: true, states: ["state"] }),
];

// desktop/cursor_link/calibration_requests.cpp send_cal_request: a calibration request to the phone.
const kCalRequests = ["no_peer", "cal_not_active", "cal_aborted", "app_timeout"];
const calRequests = (command: string) => kCalRequests.map((code) => coded(command, `the phone's request (${code})`, code));
// desktop/cursor_link/raw_test_run.cpp and sweep_run.cpp: who holds the HID session.
const kNotOwned = ["mapping_run_active", "self_test_hid_not_owned"];

const kCursorLink: Refusal[] = [
  // desktop/cursor_link/cursor_link_commands.cpp, link_command_support.hpp and pairing.cpp.
  ...frame("cursor_link_capabilities", { states: ["state"] }),
  ...frame("cursor_link_trusted", { states: ["state"] }),
  ...frame("cursor_link_start", { states: ["state"], blocking: true }),
  coded("cursor_link_start", "no cursor port", "cursor_link_unavailable"),
  coded("cursor_link_start", "no LAN address to offer", "no_lan_candidate"),
  coded("cursor_link_start", "no random token", `random_source_failed: ${kOsError}`),
  coded("cursor_link_start", "no QR encoder", "qr_encoder_unavailable"),
  coded("cursor_link_start", "the payload too long for a QR code", "qr_encode_failed"),
  ...frame("cursor_link_stop", { args: [["token", "invalid type: null, expected a string"]], states: ["state"] }),
  // desktop/cursor_link/cursor_stream_commands.cpp, link_status_report.cpp and trust_store.cpp.
  ...frame("cursor_link_status", { states: ["state"] }),
  ...frame("cursor_link_unpair", { states: ["state"] }),
  coded("cursor_link_unpair", "no application data folder", "cursor_link_no_app_data_dir"),
  coded("cursor_link_unpair", "its folder not made", "cursor_link_trust_dir: Permission denied"),
  coded("cursor_link_unpair", "the trust file not written", "cursor_link_trust_write: No space left on device (os error 28)"),
  // desktop/cursor_link/calibration_commands.cpp and raw_test_run.cpp.
  ...frame("cursor_link_display_state", { states: ["state"], textAnswer: true }),
  worded(
    "cursor_link_raw_test_begin",
    'malformed "options"',
    invalidArgs("cursor_link_raw_test_begin", "options", "expected an object with a boolean selfTest or an array of one boolean"),
  ),
  ...frame("cursor_link_raw_test_begin", { states: ["state"], blocking: true }),
  coded("cursor_link_raw_test_begin", "a raw test already active", "raw_test_already_active"),
  ...kNotOwned.map((code) => coded("cursor_link_raw_test_begin", `a self-test without the HID session (${code})`, code)),
  coded("cursor_link_raw_test_begin", "no random session id", `random_source_failed: ${kOsError}`),
  coded("cursor_link_raw_test_begin", "a calibration session running", "cal_session_already_running"),
  coded("cursor_link_raw_test_begin", "a self-test before the phone's display state", "display_state_unavailable"),
  ...calRequests("cursor_link_raw_test_begin"),
  ...frame("cursor_link_raw_test_end", { states: ["state"], blocking: true }),
  ...calRequests("cursor_link_raw_test_end"),
  ...frame("cursor_link_raw_test_tap", {
    args: [
      ["xPct", 'invalid type: string "50", expected f64'],
      ["yPct", "invalid type: null, expected f64"],
    ],
    states: ["state"],
    blocking: true,
  }),
  coded("cursor_link_raw_test_tap", "a point off the panel", "raw_test_point_invalid"),
  coded("cursor_link_raw_test_tap", "no raw test active", "raw_test_not_active"),
  coded("cursor_link_raw_test_tap", "no HID session to send with", "session_not_running"),
  ...frame("cursor_link_raw_test_set_orientation", { args: [["target", "invalid type: integer `90`, expected a string"]], states: ["state"], blocking: true }),
  coded("cursor_link_raw_test_set_orientation", "a word that is no orientation", "raw_test_orientation_invalid"),
  coded("cursor_link_raw_test_set_orientation", "no raw test active", "raw_test_not_active"),
  ...calRequests("cursor_link_raw_test_set_orientation"),
  ...frame("cursor_link_raw_test_status", { states: ["state"] }),
  // desktop/cursor_link/sweep_commands.cpp and sweep_run.cpp.
  ...frame("cursor_link_raw_test_sweep", { args: [["plan", "invalid type: sequence, expected struct SweepPlan"]], states: ["state"] }),
  ...kNotOwned.map((code) => coded("cursor_link_raw_test_sweep", `without the HID session (${code})`, code)),
  coded("cursor_link_raw_test_sweep", "no self-test active", "raw_test_not_active"),
  coded("cursor_link_raw_test_sweep", "a sweep already running", "sweep_already_running"),
  coded("cursor_link_raw_test_sweep", "no random sweep id", `random_source_failed: ${kOsError}`),
  coded("cursor_link_raw_test_sweep", "its thread would not start", "sweep_spawn_failed: Resource temporarily unavailable"),
  ...frame("cursor_link_raw_test_sweep_cancel", { args: [["sweepId", "invalid type: null, expected a string"]], states: ["state"] }),
  coded("cursor_link_raw_test_sweep_cancel", "another sweep's id", "sweep_id_mismatch"),
];

// desktop/drivers/helper/helper_commands.cpp: a helper run that fails is an answer (its
// envelope), not a refusal; the call is refused only before it runs.
function helper(command: string, args?: string): Refusal[] {
  return [
    ...frame(command, { task: true, args: args === undefined ? [] : [["args", args]], states: ["state"], blocking: true }),
    worded(command, "no random trace id", kOsError),
  ];
}

const kDrivers: Refusal[] = [
  ...helper("driver_helper_inspect", 'invalid type: string "04e8", expected a sequence'),
  ...helper("driver_helper_bind", "missing field `instanceId`"),
  coded("driver_helper_bind", "recovery metadata that cannot be written", "recovery_metadata_encode: invalid UTF-8 byte at index 3: 0xff"),
  ...helper("driver_helper_restore", "missing field `stateFile`"),
  ...helper("driver_cleanup_temp_drivers", 'invalid type: string "oem7.inf", expected a sequence'),
  ...helper("driver_list_recovery_points"),
  ...helper("driver_list_temp_drivers"),
  // desktop/drivers/packages/install_plan_commands.cpp and core/drivers: the plan is a cloud call.
  ...cloud("driver_resolve_install_plan", "missing field `dossier`", [
    failed("driver_resolve_install_plan", "a lookup answer that is malformed", "driver_lookup_malformed"),
    failed("driver_resolve_install_plan", "no interface to install for", "driver_no_interface_target"),
    failed("driver_resolve_install_plan", "a package without a download", "driver_package_no_url"),
    failed("driver_resolve_install_plan", "a package that fails its check", "driver_package_verification_failed"),
    failed("driver_resolve_install_plan", "the package not staged", "driver_package_stage_failed", "No space left on device"),
  ]),
  ...cloud("driver_subscribe_notification", "missing field `packageKey`"),
  // desktop/drivers/journal/journal_commands.cpp and journal_export.cpp.
  ...frame("diagnostics_journal", { args: [["args", "missing field `limit`"]], states: ["state"], textAnswer: true }),
  ...frame("diagnostics_export", { states: ["state"], textAnswer: true }),
  worded("diagnostics_export", "its folder not made", "create diagnostics dir: Permission denied"),
  worded("diagnostics_export", "an entry that is no UTF-8", "encode export: a text member is not valid UTF-8"),
  worded("diagnostics_export", "the export not written", "write export: No space left on device (os error 28)"),
];

const kDiagnostics: Refusal[] = [
  // desktop/diagnostics/feedback/feedback_commands.cpp, bundle.cpp and core/api/feedback.cpp.
  ...frame("feedback_diagnose_usb", { task: true, states: ["usb"], blocking: true, textAnswer: true }),
  ...cloud("feedback_upload_logs", "missing field `tag`", [
    failed("feedback_upload_logs", "no application data folder", "app_data_unavailable", kNoAppData),
    failed("feedback_upload_logs", "no logs to send", "nothing_to_upload"),
    failed("feedback_upload_logs", "the archive not made", "zip_failed", "entry too large"),
    failed("feedback_upload_logs", "the storage refused the archive", "upload_failed", "status 403"),
  ]),
  ...cloud("feedback_upload_usb_diagnose", "missing field `language`", [
    failed("feedback_upload_usb_diagnose", "no application data folder", "app_data_unavailable", kNoAppData),
    failed("feedback_upload_usb_diagnose", "no report to send", "nothing_to_upload"),
  ]),
  // desktop/diagnostics/temp_logs/temp_logs_commands.cpp.
  ...frame("temp_log_storage_stats", { task: true, blocking: true }),
  coded("temp_log_storage_stats", "no application data folder", `app_data_unavailable: ${kNoAppData}`),
  ...frame("clear_temp_logs", { task: true, blocking: true }),
  coded("clear_temp_logs", "no application data folder", `app_data_unavailable: ${kNoAppData}`),
  // desktop/diagnostics/diag_session/diag_session_commands.cpp: null without a recorder.
  ...frame("diag_session_replay", { textAnswer: true }),
  // desktop/diagnostics/runtime_perf/perf_log.cpp: the log's own failures, as texts.
  ...frame("runtime_perf_log", { task: true, args: [["line", "invalid type: map, expected a string"]], states: ["sink"], textAnswer: true }),
  coded("runtime_perf_log", "no application data folder", "app_data_dir: no application data folder"),
  worded("runtime_perf_log", "its folder not made", "create runtime-perf dir: Permission denied"),
  worded("runtime_perf_log", "the log not opened", "open runtime-perf log: Permission denied (os error 13)"),
  worded("runtime_perf_log", "the line not written", "write runtime-perf log: No space left on device (os error 28)"),
  // desktop/diagnostics/trail_stream/trail_server.cpp.
  worded("runtime_engine_trail_stream", "the stream shut down", "trail stream is shut down"),
  worded("runtime_engine_trail_stream", "its socket not bound", "bind trail stream socket: Address already in use"),
  worded("runtime_engine_trail_stream", "no random token", "trail stream token: system random source failed"),
  worded("runtime_engine_trail_stream", "its thread would not start", "spawn trail stream thread: Resource temporarily unavailable"),
];

const kLan: Refusal[] = [
  // desktop/lan/firewall/firewall_commands.cpp and firewall_state.cpp.
  ...frame("firewall_preflight", {
    args: [["interfaceId", "invalid type: null, expected a string"]],
    states: ["lanSelection", "firewallState"],
    blocking: true,
  }),
  ...frame("firewall_repair_plan", {
    args: [
      ["interfaceId", "invalid type: null, expected a string"],
      ["protocols", 'expected an array of "tcp" and "udp"'],
    ],
    states: ["lanSelection", "firewallState"],
    blocking: true,
  }),
  coded("firewall_repair_plan", "an empty list of protocols", "empty_protocols"),
  coded("firewall_repair_plan", "no inspection to plan from", "no_preflight"),
  coded("firewall_repair_plan", "the network changed meanwhile", "environment_changed"),
  ...frame("firewall_repair", {
    args: [
      ["interfaceId", "invalid type: null, expected a string"],
      ["protocols", 'expected an array of "tcp" and "udp"'],
      ["expectedPlanFingerprint", "invalid type: integer `7`, expected a string"],
    ],
    states: ["lanSelection", "firewallState"],
    blocking: true,
  }),
  // desktop/lan/services/lan_network_commands.cpp and lan_network_state.cpp.
  ...frame("lan_network_candidates", { states: ["lanSelection"], blocking: true, textAnswer: true }),
  ...frame("lan_network_select", { args: [["interfaceId", "invalid type: integer `2`, expected a string"]], states: ["lanSelection"], blocking: true }),
  coded("lan_network_select", "an interface that is not listed", "unknown_interface"),
  // desktop/lan/services/lan_server_commands.cpp and qr_svg.cpp.
  ...["lan_app_install_info", "lan_upload_start", "lan_ios_check_start"].flatMap((command) => [
    ...frame(command, { states: ["lanServer"] }),
    coded(command, "the server not listening", "lan_server_unavailable"),
    coded(command, "no LAN address to offer", "no_lan_candidate"),
    coded(command, "the address too long for a QR code", "qr_encode_failed"),
  ]),
  ...["lan_upload_stop", "lan_ios_check_stop"].flatMap((command) =>
    frame(command, { args: [["token", "invalid type: null, expected a string"]], states: ["lanServer"] }),
  ),
  // desktop/lan/services/server_install_info.cpp: without the service the answer says unavailable.
  ...frame("server_app_install_info", { task: true, args: [["args", "missing field `language`"]] }),
];

// Commands that answer a number, a flag or fixed words whatever happens, so nothing is refused
// (desktop/bridge/ch340/ch340_commands.cpp, runtime_engine/native_loop/engine_commands.cpp,
// shell/lib/shell_info.cpp).
const kNeverRefused = [
  "ch340_driver_status",
  "ch340_installer_available",
  "runtime_engine_finger_drops",
  "runtime_engine_ui_state",
  "app_version",
  "platform_capabilities",
];

const kModules: Array<[string, Refusal[]]> = [
  ["account", kAccount],
  ["bridge", kBridge],
  ["usb", kUsb],
  ["runtime engine", kRuntimeEngine],
  ["input", kInput],
  ["cursor link", kCursorLink],
  ["drivers", kDrivers],
  ["diagnostics", kDiagnostics],
  ["lan", kLan],
];

// Each case by its command and situation, in full.
const named = (table: Refusal[]): Array<[string, Refusal]> => table.map((refusal) => [`${refusal.command}: ${refusal.situation}`, refusal]);

describe.each(kModules)("refusals of the %s commands", (_module, table) => {
  it.each(named(table))("%s", (_name, { sent, code }) => {
    expect(readError(sent).code).toBe(code);
  });
});

// What any call can be refused with before a command runs: by the window shell
// (platform/window_shell/linux/webview_channel.cpp, access_control.cpp, page_message.cpp) and by
// the page's own bridge (ipc/bridge.ts, the injected bridge script).
const kBeforeCommand: Refusal[] = [
  worded("device_snapshot", "a command this build does not register", "Command device_snapshot not found"),
  worded("device_snapshot", "a page that is not the application's", "Command device_snapshot not allowed by ACL"),
  worded("basemap_upload", "a call over the shell's size limit", "message of 16777217 bytes is over the 16777216-byte limit"),
  worded("runtime_engine_load", "arguments the page cannot send", "TypeError: JSON.stringify cannot serialize cyclic structures."),
  row("app_version", "a page outside the desktop program", new BridgeMissingError(), "bridge_missing: the page is not running inside the desktop program"),
];

describe("refusals before a command runs", () => {
  it.each(named(kBeforeCommand))("%s", (_name, { sent, code }) => {
    expect(readError(sent).code).toBe(code);
  });
});

// What a screen that shows the refusal itself shows, one case for each form a refusal comes in.
const kShown: Array<{ form: string; sent: unknown; shown: string }> = [
  { form: "a bare code", sent: "local_profile_missing", shown: "local_profile_missing" },
  { form: "a bare code with its cause", sent: "serial_open_failed: busy", shown: "serial_open_failed: busy" },
  {
    form: "an argument text",
    sent: invalidArgs("firmware_flash", "port", "invalid type: null, expected a string"),
    shown: "invalid args `port` for command `firmware_flash`: invalid type: null, expected a string",
  },
  {
    form: "a state text",
    sent: notManaged("hid_session_start", "hid"),
    shown: "state not managed for field `hid` on command `hid_session_start`. You must call `.manage()` before using this command",
  },
  { form: "an answer the dispatcher cannot write", sent: kBadAnswer, shown: "JSON error: invalid UTF-8 in a string of the result" },
  { form: "a USB layer's failure as text", sent: kEnumerateFailed, shown: "enumerate failed: usb error [Io]: Io (native_code=Some(-1))" },
  { form: "a cloud error", sent: apiError("version_conflict", { status: 409, developerMessage: "stale baseVersion" }), shown: "version_conflict" },
  { form: "a cloud error without a code", sent: apiError("", { status: 400, developerMessage: "bad input" }), shown: "bad input" },
  {
    form: "a cloud error with neither code nor message",
    sent: apiError("", { status: 500 }),
    shown: '{"code":"","status":500,"traceId":null,"developerMessage":null}',
  },
  { form: "a bridge change failure", sent: changeFailure("esp32_name_verify_failed", { actualBoardId: "a0:b1" }), shown: "esp32_name_verify_failed" },
  // pal/usb_error.hpp: the USB layer's record.
  { form: "a USB layer record", sent: { kind: "timeout", message: "Timeout", native_code: -7 }, shown: "timeout" },
  { form: "a text the shell refuses with", sent: "Command device_snapshot not found", shown: "Command device_snapshot not found" },
  { form: "the page's own error with a code", sent: new BridgeMissingError(), shown: "bridge_missing: the page is not running inside the desktop program" },
  { form: "the page's own error without one", sent: new TypeError("cyclic object value"), shown: "cyclic object value" },
  {
    form: "a code in brackets",
    sent: "register_raw_input_failed(usage=0x6): Access is denied. (os error 5)",
    shown: "register_raw_input_failed(usage=0x6): Access is denied. (os error 5)",
  },
];

describe("a refusal as shown", () => {
  it.each(kShown.map((shape) => [shape.form, shape] as const))("%s", (_form, { sent, shown }) => {
    expect(refusalText(sent)).toBe(shown);
  });
});

// The desktop program's command names (desktop/base/commands/command_table.cpp, counted in its
// header) and the web app's own code: every command the code names has its refusals above.
const kNativeTable = import.meta.glob<string>("../../../desktop/base/commands/command_table.cpp", { query: "?raw", import: "default", eager: true });
const kNativeHeader = import.meta.glob<string>("../../../desktop/base/commands/command_table.hpp", { query: "?raw", import: "default", eager: true });
const kWebApp = import.meta.glob<string>(["../**/*.ts", "../**/*.tsx", "!../**/*.test.ts", "!../**/*.test.tsx", "!../testing/**"], {
  query: "?raw",
  import: "default",
  eager: true,
});

describe("the tables", () => {
  const table = Object.values(kNativeTable).join("");
  const native = [...table.matchAll(/\{"([a-z0-9_]+)", Wing::/g)].map((match) => match[1]!);
  const count = /kCommandCount = (\d+);/.exec(Object.values(kNativeHeader).join(""))?.[1];
  const code = Object.values(kWebApp);
  const calledByName = (command: string) => code.some((text) => [`"${command}"`, `'${command}'`, `\`${command}\``].some((quoted) => text.includes(quoted)));

  it("read every native command name", () => {
    expect(native).toHaveLength(Number(count));
  });

  it("cover exactly the native commands the web app calls", () => {
    const covered = new Set([...kModules.flatMap(([, rows]) => rows.map((r) => r.command)), ...kNeverRefused]);
    expect([...covered].sort()).toEqual(native.filter(calledByName).sort());
  });
});
