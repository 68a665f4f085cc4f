#pragma once
// A locked keyring whose unlock prompt nobody answers, for tests of a program that reads its
// secrets from the Secret Service: a private D-Bus session bus of its own (dbus-daemon, no service
// activation) on which this process owns org.freedesktop.secrets and serves one locked collection
// of items (the "plain" transfer, no encryption). Every read of a stored item asks to unlock it
// and waits on a prompt that completes only once the test calls release(); from then on the
// collection is unlocked and reads answer at once. A search that finds nothing answers at once,
// as a locked keyring does.
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace vokta::testing::keyring {

// One stored secret: its "service" and "username" attributes, and its text.
struct HeldItem {
    std::string service;
    std::string username;
    std::string secret;
};

class HeldSecretService {
public:
    // The bus's socket lies in `folder` (private to the test).
    static platform::Result<std::unique_ptr<HeldSecretService>> start(const std::string& folder,
                                                                      std::vector<HeldItem> items);
    ~HeldSecretService();
    HeldSecretService(const HeldSecretService&) = delete;
    HeldSecretService& operator=(const HeldSecretService&) = delete;

    // "unix:path=…", for the program's DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const;

    // Unlock prompts shown and not yet completed: reads that wait on the keyring.
    std::size_t waiting_prompts() const;
    // The secrets handed out, counted per item.
    std::size_t secrets_given() const;
    // Unlocks the collection: every waiting prompt completes, later reads answer at once.
    void release();
    // Until `count` prompts wait, or the deadline.
    bool wait_for_prompts(std::size_t count, std::chrono::milliseconds timeout) const;

    struct Impl;

private:
    explicit HeldSecretService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vokta::testing::keyring
