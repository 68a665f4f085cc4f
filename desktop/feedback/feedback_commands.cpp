#include "desktop/feedback/feedback_commands.hpp"

#include <utility>

#include "common/json/decode.hpp"
#include "common/text.hpp"
#include "desktop/commands/app_data_dir.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "desktop/feedback/bundle.hpp"
#include "desktop/session/cloud_command.hpp"

namespace vokta::feedback {

namespace {

using commands::CommandContext;
using commands::CommandOutcome;
using core::api::ApiError;
using core::api::ApiResult;

constexpr std::string_view kLogsArchiveName = "vokta-logs.zip";

ApiResult<core::api::UploadedLog> upload_logs(core::api::ApiClient& client, const UploadLogsArgs& args,
                                              const ApiResult<std::filesystem::path>& folder,
                                              const std::optional<core::api::FeedbackDeviceInfo>& phone) {
    if (!folder) return std::unexpected(folder.error());
    std::vector<BundleEntry> entries = collect_app_data(*folder);
    if (entries.empty()) return std::unexpected(ApiError{.code = "nothing_to_upload"});
    const std::string tag = sanitize_tag(args.tag, kDefaultLogTag);
    order_by_priority(entries, args.priority);
    auto archive = build_bundle_zip(entries, tag, kSizeCapBytes);
    if (!archive) return std::unexpected(std::move(archive.error()));
    core::api::FeedbackLogMeta meta;
    meta.tag = tag;
    meta.title = args.title && !common::trim(*args.title).empty() ? *args.title : default_title();
    meta.description = args.description.value_or(std::string());
    meta.phone = phone;
    return core::api::client::upload_feedback_log(client, *archive, kLogsArchiveName, meta, args.language);
}

CommandOutcome feedback_upload_logs_command(const CommandContext& context) {
    auto args = commands::json_arg<UploadLogsArgs>(context, session::kArgsKey);
    if (!args) return std::unexpected(std::move(args.error()));
    auto client = session::cloud_client(context);
    if (!client) return std::unexpected(std::move(client.error()));
    auto phone = phone_snapshot(context.app);
    auto folder = app_data_dir(context.app);
    auto result = session::run_cloud_call(
        context.app, [client = std::move(*client), args = std::move(*args), folder = std::move(folder),
                      phone = std::move(phone)] { return upload_logs(*client, args, folder, phone); });
    if (!result) return std::unexpected(core::api::to_json(result.error()));
    json::Value answer = json::Value::object();
    answer["id"] = result->id ? json::Value(*result->id) : json::Value(nullptr);
    answer["objectKey"] = result->object_key;
    return answer;
}

constexpr auto kEntries = commands::sorted_entries({
    {"feedback_upload_logs", commands::CommandKind::Asynchronous, &feedback_upload_logs_command,
     commands::FailureShown::ToUser},
});

}  // namespace

ApiResult<std::filesystem::path> app_data_dir(commands::shell::AppHandle& app) {
    auto folder = commands::app_data_dir(app);
    if (!folder) return std::unexpected(ApiError{.code = "app_data_unavailable", .message = folder.error()});
    return std::move(*folder);
}

std::optional<core::api::FeedbackDeviceInfo> phone_snapshot(commands::shell::AppHandle& app) {
    const auto link = app.state().get<cursor_link::CursorLinkState>();
    if (!link) return std::nullopt;
    const auto peer = link->peer_info();
    if (!peer) return std::nullopt;
    const auto folder = commands::app_data_dir(app);
    return core::api::FeedbackDeviceInfo{
        .brand = peer->brand,
        .model = peer->model,
        .android_api = peer->api,
        .app_version = cursor_link::trusted_device_summary(folder ? std::optional(*folder) : std::nullopt),
    };
}

commands::CommandEntries feedback_command_entries() { return kEntries; }

}  // namespace vokta::feedback
