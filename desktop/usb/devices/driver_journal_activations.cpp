#include "desktop/usb/devices/driver_journal_activations.hpp"

#include <utility>

namespace vokta::devices {
namespace {

class ActivationEntries final : public ActivationJournal {
public:
    explicit ActivationEntries(std::shared_ptr<diagnostics::DriverJournal> journal) : journal_(std::move(journal)) {}

    void append(const ActivationJournalEntry& activation) override {
        diagnostics::DriverJournalEntry entry;
        entry.event_id = activation.event_id;
        entry.at = activation.at;
        entry.event = diagnostics::DriverJournalEvent::AoaReenumerate;
        entry.outcome = activation.outcome == "ok" ? diagnostics::DriverJournalOutcome::Ok
                                                    : diagnostics::DriverJournalOutcome::Fail;
        entry.code = activation.code;
        entry.instance_id = activation.instance_id;
        diagnostics::append_journal_entry(*journal_, entry);
    }

private:
    std::shared_ptr<diagnostics::DriverJournal> journal_;
};

}  // namespace

std::shared_ptr<ActivationJournal> activation_journal(std::shared_ptr<diagnostics::DriverJournal> journal) {
    return std::make_shared<ActivationEntries>(std::move(journal));
}

}  // namespace vokta::devices
