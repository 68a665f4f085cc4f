#include "desktop/drivers/packages/install_plan_commands.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "common/json/decode.hpp"
#include "core/api/drivers.hpp"
#include "core/drivers/package.hpp"
#include "desktop/account/session/cloud_command.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "platform/random.hpp"
#include "platform/uuid.hpp"

namespace vokta::packages {
namespace {

namespace drivers = core::drivers;
using commands::CommandContext;
using commands::CommandKind;
using commands::CommandOutcome;
using journal::DriverJournalEntry;
using journal::DriverJournalEvent;
using journal::DriverJournalOutcome;

DriverJournalEntry fresh_entry(DriverJournalEvent event, DriverJournalOutcome outcome, const std::string& instance_id) {
    DriverJournalEntry entry;
    entry.event_id = platform::uuid_v4(platform::system_random()).value_or(std::string());
    entry.at = std::chrono::system_clock::now();
    entry.event = event;
    entry.outcome = outcome;
    entry.instance_id = instance_id;
    return entry;
}

void journal_resolution(journal::DriverJournal& journal, const std::string& instance_id,
                        const core::api::ApiResult<drivers::DriverInstallPlan>& result) {
    if (!result) {
        DriverJournalEntry failed = fresh_entry(DriverJournalEvent::DriverLookup, DriverJournalOutcome::Fail,
                                                instance_id);
        failed.code = result.error().code;
        journal::append_journal_entry(journal, failed);
        return;
    }
    const drivers::DriverInstallPlan& plan = *result;
    const auto about_plan = [&](DriverJournalEvent event, DriverJournalOutcome outcome) {
        DriverJournalEntry entry = fresh_entry(event, outcome, instance_id);
        entry.package_source = std::string(drivers::source_text(plan.source));
        entry.package_key = plan.package_key;
        entry.hardware_id = plan.target_hardware_id;
        return entry;
    };
    journal::append_journal_entry(journal, about_plan(DriverJournalEvent::DriverLookup, DriverJournalOutcome::Ok));
    DriverJournalEntry verified = about_plan(DriverJournalEvent::PackageVerify, plan.verification.passed
                                                                                    ? DriverJournalOutcome::Ok
                                                                                    : DriverJournalOutcome::Fail);
    if (!plan.verification.passed) verified.code = plan.verification.failure_reason;
    journal::append_journal_entry(journal, verified);
}

CommandOutcome resolve_install_plan_command(const CommandContext& context) {
    auto client = session::cloud_client(context);
    if (!client) return std::unexpected(std::move(client.error()));
    auto journal = commands::state_arg<journal::DriverJournal>(context, session::kStateKey);
    if (!journal) return std::unexpected(std::move(journal.error()));
    auto args = commands::json_arg<ResolvePlanArgs>(context, session::kArgsKey);
    if (!args) return std::unexpected(std::move(args.error()));

    const std::string instance_id = args->instance_id;
    auto result = session::run_cloud_call(context.app, [client = std::move(*client), args = std::move(*args)]() {
        return drivers::resolve_driver_package(
            *client, {.dossier = args.dossier, .instance_id = args.instance_id, .current_inf = args.current_inf},
            args.language, drivers::PackageFolders::from_platform());
    });
    journal_resolution(**journal, instance_id, result);
    return session::cloud_answer(result);
}

core::api::ApiResult<SubscribeAnswer> subscribe(core::api::ApiClient& client, SubscribeArgs& args) {
    auto status = core::api::client::subscribe_driver_notification(client, args.package_key, args.request_id,
                                                                   args.email, args.language, args.device_label);
    if (!status) return std::unexpected(std::move(status.error()));
    return SubscribeAnswer{std::move(*status)};
}

constexpr auto kEntries = commands::sorted_entries({
    {"driver_resolve_install_plan", CommandKind::Asynchronous, &resolve_install_plan_command},
    {"driver_subscribe_notification", CommandKind::Asynchronous, &session::cloud_body<SubscribeArgs, &subscribe>},
});

}  // namespace

commands::CommandEntries install_plan_command_entries() { return {commands::Wing::Drivers, kEntries}; }

}  // namespace vokta::packages
