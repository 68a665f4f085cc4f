#pragma once
// The driver-package side of the cloud service double: lookup answers scripted per target
// hardware id, and package files served from loopback for the download addresses they name.
// Its own lock is a leaf: taken inside the service's lock, never the other way round.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "testing/cloud_service/cloud_service.hpp"

namespace vokta::testing {

class DriverPackageStore {
public:
    // The answer to every lookup whose dossier's target.hardware_id is `hardware_id` (as sent).
    // A lookup for an id without one is answered {"status":"pending"}.
    void set_lookup_answer(std::string hardware_id, CloudAnswer answer);
    // Serves `bytes` at the returned address (on the service's origin, outside the API).
    std::string add_package(std::string name, std::string bytes);

    // The answer to a lookup or a package download, or none for other paths.
    std::optional<CloudAnswer> serve(const SeenRequest& request);

    // Where the service is reached, set once by the service.
    void set_origin(std::string origin);

private:
    mutable std::mutex mutex_;
    std::string origin_;
    std::map<std::string, CloudAnswer, std::less<>> lookups_;   // by hardware id
    std::map<std::string, std::string, std::less<>> packages_;  // by name
};

}  // namespace vokta::testing
