#pragma once
// The service's routes for account upkeep (e-mail codes, passwords), release information, the
// driver side (rejected devices, notifications) and feedback logs with their presigned storage.
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "testing/cloud_service/accounts.hpp"
#include "testing/cloud_service/cloud_service.hpp"

namespace vokta::testing::cloud {

// What these routes share with the rest of the service; used under the service's lock.
struct Accounts {
    Sessions& sessions;
    Users& users;
    std::map<std::string, std::string>& email_codes;
    std::size_t& next_id;
    std::string origin;  // where presigned addresses point
};

class EndpointRoutes {
public:
    // The answer of a route of these, or nothing for a request none of them serves.
    std::optional<CloudAnswer> serve(const SeenRequest& request, Accounts accounts);

private:
    struct PendingUpload {
        std::string object_key;
        std::size_t size = 0;
    };
    std::map<std::string, PendingUpload, std::less<>> uploads_;  // by storage path
    std::map<std::string, std::string, std::less<>> stored_;     // object key -> bytes
    std::int64_t next_log_id_ = 1;
};

// The rejected-device list's revision as this service serves it.
inline constexpr std::string_view kRejectedRevision = "00000000000000a1";

}  // namespace vokta::testing::cloud
