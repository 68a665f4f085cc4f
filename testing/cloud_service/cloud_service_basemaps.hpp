#pragma once
// The base-map side of the cloud service double: the account's base maps, upload sessions and a
// loopback "storage" endpoint that takes the presigned uploads and serves the images. Its own
// lock is a leaf: taken inside the service's lock, never the other way round.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/cloud_service/cloud_service.hpp"

namespace vokta::testing {

class BaseMapStore {
public:
    struct Upload {
        std::string session_id;
        std::string content_type;   // as declared in the session
        std::string stored_bytes{};  // what the storage received
        std::optional<std::string> put_content_type{};
        bool completed = false;
    };

    // The base maps the list serves (JSON objects), `page_size` a page.
    void set_records(std::vector<std::string> records, std::size_t page_size = 100);
    // The headers the upload descriptors name; and whether the descriptor has a "method".
    void set_descriptor_headers(std::map<std::string, std::string> headers);
    [[nodiscard]] std::vector<Upload> uploads() const;

    // The answer to a base-map or storage request, or none for other paths.
    std::optional<CloudAnswer> serve(const SeenRequest& request, std::string_view origin);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> records_;
    std::size_t page_size_ = 100;
    std::map<std::string, std::string> descriptor_headers_{{"x-amz-meta-owner", "ann"}};
    std::vector<Upload> uploads_;
    std::map<std::string, std::string> images_;  // base map id -> bytes
};

}  // namespace vokta::testing
