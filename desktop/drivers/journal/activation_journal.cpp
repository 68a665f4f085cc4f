#include "desktop/drivers/journal/activation_journal.hpp"

#include <utility>

namespace vokta::diagnostics {
namespace {

class ActivationEntries final : public devices::ActivationJournal {
public:
    explicit ActivationEntries(std::shared_ptr<DriverJournal> journal) : journal_(std::move(journal)) {}

    void append(const devices::ActivationJournalEntry& activation) override {
        DriverJournalEntry entry;
        entry.event_id = activation.event_id;
        entry.at = activation.at;
        entry.event = DriverJournalEvent::AoaReenumerate;
        entry.outcome = activation.outcome == "ok" ? DriverJournalOutcome::Ok : DriverJournalOutcome::Fail;
        entry.code = activation.code;
        entry.instance_id = activation.instance_id;
        append_journal_entry(*journal_, entry);
    }

private:
    std::shared_ptr<DriverJournal> journal_;
};

}  // namespace

std::shared_ptr<devices::ActivationJournal> activation_journal(std::shared_ptr<DriverJournal> journal) {
    return std::make_shared<ActivationEntries>(std::move(journal));
}

}  // namespace vokta::diagnostics
