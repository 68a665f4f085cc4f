#pragma once
// Places shared out by the address a request comes from: at most `per_source` to one address and
// `in_all` together, each given back when its holder ends. The LAN server holds one for each
// request thread and one more for each report without a token, so that neither one address nor
// pages nobody paired can hold every request place.
#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vokta::lan_upload {

class SourcePlaces {
public:
    SourcePlaces(std::size_t per_source, std::size_t in_all) : per_source_(per_source), in_all_(in_all) {}

    class Place {
    public:
        Place(SourcePlaces* places, std::string source) : places_(places), source_(std::move(source)) {}
        Place(Place&& other) noexcept
            : places_(std::exchange(other.places_, nullptr)), source_(std::move(other.source_)) {}
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        Place& operator=(Place&&) = delete;
        ~Place() {
            if (places_ != nullptr) places_->give_back(source_);
        }

    private:
        SourcePlaces* places_;
        std::string source_;
    };

    // A place for `source`, or none when its share or all of them are taken.
    std::optional<Place> take(std::string_view source);
    // Places held now.
    std::size_t taken() const { return taken_.load(); }

private:
    void give_back(const std::string& source);

    const std::size_t per_source_;
    const std::size_t in_all_;
    std::atomic<std::size_t> taken_{0};  // changed only under the mutex

    std::mutex mutex_;  // guards `by_source_`; taken alone
    std::map<std::string, std::size_t, std::less<>> by_source_;
};

}  // namespace vokta::lan_upload
