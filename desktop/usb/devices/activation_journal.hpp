#pragma once
// What the driver journal keeps of an accessory activation, and the journal as a managed state
// that driver management registers; without it activations are not journaled.
#include <chrono>
#include <optional>
#include <string>

namespace vokta::devices {

struct ActivationJournalEntry {
    std::string event_id;
    std::chrono::system_clock::time_point at;
    std::string outcome;  // "ok" or "fail"
    std::optional<std::string> code;
    std::string instance_id;  // the platform id the activation was asked for
};

class ActivationJournal {
public:
    virtual ~ActivationJournal() = default;
    virtual void append(const ActivationJournalEntry& entry) = 0;
};

}  // namespace vokta::devices
