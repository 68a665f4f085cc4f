#pragma once
// The cloud double's profiles, profile templates and share codes, held in
// memory. Tests fill it with records as the service would store them and read
// back what the client's requests did.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/cloud_service/cloud_service.hpp"

namespace vokta::testing::cloud {

class ProfileStore {
public:
    // A profile detail as JSON text; it must hold "id". Replaces a profile of
    // that id.
    void add_profile(std::string detail_json);
    // A template detail as JSON text; it must hold "slug".
    void add_template(std::string detail_json);
    // A share code as JSON text; it must hold "code".
    void add_share_code(std::string code_json);
    // Catalogue pages hold this many summaries (2 unless set).
    void set_template_page_size(std::size_t page_size);

    // The stored profile as JSON text, if there is one of that id.
    [[nodiscard]] std::optional<std::string> profile(std::string_view id) const;
    [[nodiscard]] std::size_t profile_count() const;
    [[nodiscard]] std::optional<std::string> share_code(std::string_view code) const;

    // The answer to a request for one of these records; nothing for other
    // endpoints.
    std::optional<CloudAnswer> serve(const SeenRequest& request);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> profiles_;   // id → detail
    std::vector<std::string> template_order_;                    // slugs as added
    std::map<std::string, std::string, std::less<>> templates_;  // slug → detail
    std::vector<std::string> code_order_;
    std::map<std::string, std::string, std::less<>> codes_;  // code → share code
    std::vector<std::string> redeemed_;                      // codes, first redemption first
    std::size_t template_page_size_ = 2;
    std::size_t next_id_ = 1;
};

}  // namespace vokta::testing::cloud
