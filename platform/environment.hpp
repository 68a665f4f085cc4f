#pragma once
// Reading environment variables. Everything that consults the environment goes through env(),
// so a test can swap in a MapEnvironment for the span of a ScopedEnvironment.
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vokta::platform {

class Environment {
public:
    virtual ~Environment() = default;
    // The variable's raw bytes (no encoding is assumed); nullopt when it is unset.
    [[nodiscard]] virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The real environment of this process.
std::shared_ptr<const Environment> process_environment();

// The reader in force right now: the process environment unless a ScopedEnvironment replaced it.
// Hold on to the returned pointer for as long as you read through it.
std::shared_ptr<const Environment> env();

// Puts `replacement` in force for its lifetime, then restores the reader that was in force before.
// Scopes nest; they must end in the reverse order of their start.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::shared_ptr<const Environment> replacement);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::shared_ptr<const Environment> previous_;
};

// A fixed set of variables, for tests.
class MapEnvironment final : public Environment {
public:
    MapEnvironment() = default;
    MapEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables)
        : variables_(variables) {}

    void set(std::string name, std::string value) { variables_.insert_or_assign(std::move(name), std::move(value)); }
    void unset(std::string_view name);

    [[nodiscard]] std::optional<std::string> get(std::string_view name) const override;

private:
    std::map<std::string, std::string, std::less<>> variables_;
};

}  // namespace vokta::platform
