#include "desktop/usb/devices/driver_journal_activations.hpp"

#include <utility>

namespace vokta::devices {
namespace {

class ActivationEntries final : public ActivationJournal {
public:
    explicit ActivationEntries(std::shared_ptr<journal::DriverJournal> journal) : journal_(std::move(journal)) {}

    void append(const ActivationJournalEntry& activation) override {
        journal::DriverJournalEntry entry;
        entry.event_id = activation.event_id;
        entry.at = activation.at;
        entry.event = journal::DriverJournalEvent::AoaReenumerate;
        entry.outcome = activation.outcome == "ok" ? journal::DriverJournalOutcome::Ok
                                                   : journal::DriverJournalOutcome::Fail;
        entry.code = activation.code;
        entry.instance_id = activation.instance_id;
        journal::append_journal_entry(*journal_, entry);
    }

private:
    std::shared_ptr<journal::DriverJournal> journal_;
};

}  // namespace

std::shared_ptr<ActivationJournal> activation_journal(std::shared_ptr<journal::DriverJournal> journal) {
    return std::make_shared<ActivationEntries>(std::move(journal));
}

}  // namespace vokta::devices
