#pragma once
// The simulated machine's driver store, which only the pnputil stand-in reads and changes:
// driver_store.json in the machine folder, and pnputil_runs.jsonl, one line per run.
//
// driver_store.json: {"language"?: "en" | "de", "next_oem"?: n,
//   "packages": [{"published_name", "original_name", "provider_name", "class_name",
//                 "class_guid", "driver_version", "signer_name" (each text or null),
//                 "nodes": [{"instance_id": text, "previous_service": text or null}]}],
//   "script"?: {"/enum-drivers" | "/delete-driver" | "/add-driver":
//               {"exit_code"?: n, "stdout"?: text, "stderr"?: text, "hang"?: bool}}}
// pnputil_runs.jsonl: {"args": [text, ...]} per line.
#include <string_view>

namespace vokta::testing {

inline constexpr std::string_view driver_store_file = "driver_store.json";
inline constexpr std::string_view pnputil_runs_file = "pnputil_runs.jsonl";

}  // namespace vokta::testing
