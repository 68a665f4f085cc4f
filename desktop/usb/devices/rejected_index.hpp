#pragma once
// The phone models known not to work as accessories, as the device snapshot reads them: an
// immutable index shared by handle, and the store that swaps in a new index when the list is
// loaded or refreshed. Loading and refreshing the list belong to the cloud side.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

namespace vokta::devices {

struct RejectedInfo {
    std::string reason;
    std::optional<std::string> label;
    friend bool operator==(const RejectedInfo&, const RejectedInfo&) = default;
};

class RejectedIndex {
public:
    using Key = std::pair<std::uint16_t, std::uint16_t>;  // vendor id, product id

    RejectedIndex() = default;
    explicit RejectedIndex(std::map<Key, RejectedInfo> entries, std::string revision = {})
        : entries_(std::move(entries)), revision_(std::move(revision)) {}

    [[nodiscard]] std::optional<RejectedInfo> lookup(std::uint16_t vid, std::uint16_t pid) const;
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    // The list's revision as the service named it; empty for a list that never came from it.
    [[nodiscard]] const std::string& revision() const noexcept { return revision_; }

private:
    std::map<Key, RejectedInfo> entries_;
    std::string revision_;
};

// The managed rejected-device store. Readers hold the lock only to copy the handle.
class RejectedDeviceStore {
public:
    RejectedDeviceStore() : current_(std::make_shared<const RejectedIndex>()) {}

    [[nodiscard]] std::shared_ptr<const RejectedIndex> current() const;
    void replace(std::shared_ptr<const RejectedIndex> index);

private:
    mutable std::shared_mutex mutex_;
    std::shared_ptr<const RejectedIndex> current_;
};

}  // namespace vokta::devices
