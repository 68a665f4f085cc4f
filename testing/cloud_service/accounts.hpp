#pragma once
// The service's accounts and sessions as the routes see them.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vokta::testing::cloud {

struct Session {
    std::string signing_secret;
    std::string identity;  // anonymous identity id, or the user name
    bool user = false;
};

struct User {
    std::int64_t id = 0;
    std::string password;
    std::string email;
};

using Sessions = std::map<std::string, Session, std::less<>>;
using Users = std::map<std::string, User, std::less<>>;

}  // namespace vokta::testing::cloud
