#include "desktop/diagnostics/feedback/feedback_commands.hpp"

#include <span>
#include <utility>

#include "common/json/decode.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/account/session/cloud_command.hpp"
#include "desktop/base/commands/app_data_dir.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/diagnostics/feedback/bundle.hpp"
#include "desktop/diagnostics/feedback/usb_diagnose.hpp"

namespace vokta::feedback {

namespace {

using commands::CommandContext;
using commands::CommandOutcome;
using core::api::ApiError;
using core::api::ApiResult;

constexpr std::string_view kLogsArchiveName = "vokta-logs.zip";
constexpr std::string_view kUsbDiagnoseArchiveName = "vokta-usb-diagnose.zip";
constexpr std::string_view kUsbDiagnoseTag = "UsbDiagnose";
// The archive name of a report whose own name cannot be written as UTF-8.
constexpr std::string_view kUsbDiagnoseFallbackName = "logs/usb-diagnose.log";

using Phone = std::optional<core::api::FeedbackDeviceInfo>;
// The report upload needs nothing but the web app's language.
using UploadUsbDiagnoseArgs = session::LanguageArgs;
// Where the missing-state answer says the diagnosis looked for the USB layer.
constexpr std::string_view kUsbStateKey = "usb";

// The archive of the entries under the cap, handed to the cloud with the report's texts.
ApiResult<core::api::UploadedLog> upload_bundle(core::api::ApiClient& client, std::span<const BundleEntry> entries,
                                                std::string_view archive_name, core::api::FeedbackLogMeta meta,
                                                std::string_view language) {
    auto archive = build_bundle_zip(entries, meta.tag, kSizeCapBytes);
    if (!archive) return std::unexpected(std::move(archive.error()));
    return core::api::client::upload_feedback_log(client, *archive, archive_name, meta, language);
}

ApiResult<core::api::UploadedLog> upload_logs(core::api::ApiClient& client, const UploadLogsArgs& args,
                                              const std::filesystem::path& folder, const Phone& phone) {
    std::vector<BundleEntry> entries = collect_app_data(folder);
    if (entries.empty()) return std::unexpected(ApiError{.code = "nothing_to_upload"});
    order_by_priority(entries, args.priority);
    core::api::FeedbackLogMeta meta;
    meta.tag = sanitize_tag(args.tag, kDefaultLogTag);
    meta.title = args.title && !common::trim(*args.title).empty() ? *args.title : default_title();
    meta.description = args.description.value_or(std::string());
    meta.phone = phone;
    return upload_bundle(client, entries, kLogsArchiveName, std::move(meta), args.language);
}

ApiResult<core::api::UploadedLog> upload_usb_diagnose(core::api::ApiClient& client, const UploadUsbDiagnoseArgs& args,
                                                      const std::filesystem::path& folder, const Phone& phone) {
    const auto report = latest_usb_diagnose_log(folder / "logs");
    if (!report) return std::unexpected(ApiError{.code = "nothing_to_upload"});
    const std::string file_name = report->filename().string();
    const BundleEntry entry{*report, common::is_valid_utf8(file_name) ? "logs/" + file_name
                                                                      : std::string(kUsbDiagnoseFallbackName)};
    core::api::FeedbackLogMeta meta;
    meta.tag = kUsbDiagnoseTag;
    meta.title = default_title();
    meta.phone = phone;
    return upload_bundle(client, std::span(&entry, 1), kUsbDiagnoseArchiveName, std::move(meta), args.language);
}

// The frame of both uploads: the arguments, the client and the phone taken on the command's
// task, then the folder check and the upload as one cloud call on the blocking pool.
template <class Args, auto Upload>
CommandOutcome upload_command(const CommandContext& context) {
    auto args = commands::json_arg<Args>(context, session::kArgsKey);
    if (!args) return std::unexpected(std::move(args.error()));
    auto client = session::cloud_client(context);
    if (!client) return std::unexpected(std::move(client.error()));
    auto phone = phone_snapshot(context.app);
    auto folder = app_data_dir(context.app);
    auto result = session::run_cloud_call(context.app,
                                          [client = std::move(*client), args = std::move(*args),
                                           folder = std::move(folder),
                                           phone = std::move(phone)]() -> ApiResult<core::api::UploadedLog> {
                                              if (!folder) return std::unexpected(folder.error());
                                              return Upload(*client, args, *folder, phone);
                                          });
    if (!result) return std::unexpected(core::api::to_json(result.error()));
    json::Value answer = json::Value::object();
    answer["id"] = result->id ? json::Value(*result->id) : json::Value(nullptr);
    answer["objectKey"] = result->object_key;
    return answer;
}

CommandOutcome feedback_diagnose_usb_command(const CommandContext& context) {
    auto backend = commands::state_arg<vokta_pal::UsbBackend>(context, kUsbStateKey);
    if (!backend) return std::unexpected(std::move(backend.error()));
    auto done = commands::run_blocking(context,
                                       [backend = std::move(*backend), folder = commands::app_data_dir(context.app)] {
                                           return diagnose_usb(*backend, folder);
                                       });
    if (!done) return std::unexpected(json::Value(std::move(done.error())));
    return json::encode(*done);
}

constexpr auto kEntries = commands::sorted_entries({
    {"feedback_diagnose_usb", commands::CommandKind::Asynchronous, &feedback_diagnose_usb_command,
     commands::FailureShown::ToUser},
    {"feedback_upload_logs", commands::CommandKind::Asynchronous, &upload_command<UploadLogsArgs, &upload_logs>,
     commands::FailureShown::ToUser},
    {"feedback_upload_usb_diagnose", commands::CommandKind::Asynchronous,
     &upload_command<UploadUsbDiagnoseArgs, &upload_usb_diagnose>, commands::FailureShown::ToUser},
});

}  // namespace

ApiResult<std::filesystem::path> app_data_dir(commands::shell::AppHandle& app) {
    auto folder = commands::app_data_dir(app);
    if (!folder) return std::unexpected(ApiError{.code = "app_data_unavailable", .message = folder.error()});
    return std::move(*folder);
}

std::optional<core::api::FeedbackDeviceInfo> phone_snapshot(commands::shell::AppHandle& app) {
    const auto services = app.state().get<FeedbackServices>();
    if (!services || !services->describe_phone) return std::nullopt;
    const auto folder = commands::app_data_dir(app);
    return services->describe_phone(folder ? std::optional(*folder) : std::nullopt);
}

commands::CommandEntries feedback_command_entries() { return {commands::Wing::Diagnostics, kEntries}; }

}  // namespace vokta::feedback
