#include "desktop/lan/services/lan_server_places.hpp"

namespace vokta::lan_upload {

std::optional<SourcePlaces::Place> SourcePlaces::take(std::string_view source) {
    const std::scoped_lock lock(mutex_);
    auto at = by_source_.find(source);
    if (taken_.load() >= in_all_ || (at != by_source_.end() ? at->second : 0) >= per_source_) {
        return std::nullopt;
    }
    if (at == by_source_.end()) at = by_source_.emplace(std::string(source), 0).first;
    ++at->second;
    ++taken_;
    return Place(this, std::string(source));
}

void SourcePlaces::give_back(const std::string& source) {
    const std::scoped_lock lock(mutex_);
    --taken_;
    if (const auto at = by_source_.find(source); at != by_source_.end() && --at->second == 0) {
        by_source_.erase(at);
    }
}

}  // namespace vokta::lan_upload
