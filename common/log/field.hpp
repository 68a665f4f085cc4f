#pragma once
// One key=value pair of a log event. The value is turned into text when the field is built, so
// every output (console, file, test capture) shares the same text.
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace vokta::log {

template <class T>
concept CharacterType = std::same_as<std::remove_cv_t<T>, char> || std::same_as<std::remove_cv_t<T>, wchar_t> ||
                        std::same_as<std::remove_cv_t<T>, char8_t> || std::same_as<std::remove_cv_t<T>, char16_t> ||
                        std::same_as<std::remove_cv_t<T>, char32_t>;

// The key is held by view: keys are names written in the code (never secret values), and a
// field lives only for the call that logs it.
class Field {
public:
    Field(std::string_view key, std::string_view value) : key_(key), value_(value), text_(true) {}
    Field(std::string_view key, const std::string& value) : Field(key, std::string_view(value)) {}
    Field(std::string_view key, const char* value)
        : Field(key, value != nullptr ? std::string_view(value) : std::string_view()) {}
    Field(std::string_view key, bool value) : key_(key), value_(value ? "true" : "false") {}
    Field(std::string_view key, double value);
    Field(std::string_view key, float value) : Field(key, static_cast<double>(value)) {}

    template <std::signed_integral T>
        requires(!std::same_as<T, bool> && !CharacterType<T>)
    Field(std::string_view key, T value) : key_(key), value_(signed_text(value)) {}

    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool> && !CharacterType<T>)
    Field(std::string_view key, T value) : key_(key), value_(unsigned_text(value)) {}

    // A lone character is ambiguous (letter or number?): convert it explicitly.
    template <CharacterType T>
    Field(std::string_view key, T value) = delete;

    std::string_view key() const noexcept { return key_; }
    const std::string& value() const noexcept { return value_; }
    // True for string values: only those are quoted in log lines when they need it.
    bool is_text() const noexcept { return text_; }

private:
    static std::string signed_text(long long value);
    static std::string unsigned_text(unsigned long long value);

    std::string_view key_;
    std::string value_;
    bool text_ = false;
};

}  // namespace vokta::log
