#pragma once
// One present USB device node as the helper describes it (a composite device's parent, a
// single-function device or one interface of a composite device), and the rules that classify
// it from its USB class codes: safety flags, function label and binding recommendation.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/record.hpp"
#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::json {
template <class T>
struct Codec;
class Source;
}  // namespace vokta::json

namespace vokta::driver_helper {

struct SafetyFlags {
    bool is_composite_parent = false;
    bool is_hub = false;
    bool is_hid_input = false;
    bool is_mass_storage = false;
    bool already_winusb = false;

    friend bool operator==(const SafetyFlags&, const SafetyFlags&) = default;
};

enum class InterfaceRecommendation { Recommended, Optional, Locked, Unknown };

// The class, subclass and protocol codes of a node, each when one was read.
struct ClassCodes {
    std::optional<std::uint8_t> class_code;
    std::optional<std::uint8_t> subclass;
    std::optional<std::uint8_t> protocol;
};

// The driver dossier of one interface or single-function device: what the cloud lookup of a
// signed WinUSB package needs to know about it. Held as typed data and written as JSON (keys
// sorted at every level) only when the answer is encoded, so a scan of many nodes stays cheap.
struct Dossier {
    std::string vid;  // the identifiers in upper case
    std::string pid;
    std::optional<std::string> mi;
    std::optional<std::string> function_label;
    std::optional<std::string> current_service;
    std::optional<std::string> windows_name;
    std::optional<std::string> windows_mfg;
    std::optional<std::string> bc_device;
    std::string arch;
    std::vector<std::string> compatible_ids;
    SafetyFlags safety_flags;
    ClassCodes codes;
    // A dossier read back (from a recovery state) is kept as it was read and written so again.
    std::optional<json::Value> as_read;
};

struct DeviceInterface {
    std::string instance_id;
    std::vector<std::string> hardware_ids;
    std::vector<std::string> compatible_ids;
    std::optional<std::string> class_name;
    std::optional<std::string> class_guid;
    std::optional<std::string> current_service;
    std::optional<std::string> current_inf;
    std::optional<std::string> friendly_name;
    std::optional<std::string> manufacturer;
    std::optional<std::string> vid;
    std::optional<std::string> pid;
    std::optional<std::string> mi;
    std::optional<std::string> parent_instance_id;
    std::optional<std::string> class_code;
    std::optional<std::string> subclass;
    std::optional<std::string> protocol;
    std::optional<std::string> function_label;
    bool is_composite_parent = false;
    SafetyFlags safety_flags;
    InterfaceRecommendation recommendation = InterfaceRecommendation::Unknown;
    std::optional<Dossier> dossier;
};

// A hexadecimal number from 0 to 255: an optional "+", then at least one digit.
std::optional<std::uint8_t> parse_hex_byte(std::string_view text);

// From the Class_, SubClass_ and Prot_ tokens of the compatible ids; the first that reads wins.
ClassCodes parse_class_codes(const std::vector<std::string>& compatible_ids);

// "0x" and two lower-case hexadecimal digits.
std::string format_code(std::uint8_t code);

SafetyFlags compute_safety_flags(std::optional<std::uint8_t> class_code,
                                 const std::optional<std::string>& current_service, bool is_composite_parent);

std::optional<std::string> function_label(const ClassCodes& codes);

InterfaceRecommendation recommend(const SafetyFlags& flags, std::optional<std::uint8_t> class_code);

// ASCII case folding, as USB identifiers are compared.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);
bool contains_ignoring_case(std::string_view text, std::string_view part);

constexpr char ascii_upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Inline: a scan makes these comparisons for every token of every id.
inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper_char(a[i]) != ascii_upper_char(b[i])) return false;
    }
    return true;
}

inline bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// The tokens of an id: its text cut at every "\" and "&", walked in place.
class IdTokens {
public:
    class iterator {
    public:
        iterator(std::string_view id, std::size_t start) : id_(id), start_(start) { find_end(); }
        std::string_view operator*() const { return id_.substr(start_, end_ - start_); }
        iterator& operator++() {
            start_ = end_ + 1;
            find_end();
            return *this;
        }
        bool operator==(const iterator& other) const { return start_ == other.start_; }

    private:
        void find_end() {
            end_ = start_;
            while (end_ < id_.size() && id_[end_] != '\\' && id_[end_] != '&') ++end_;
        }
        std::string_view id_;
        std::size_t start_;
        std::size_t end_ = 0;
    };

    explicit IdTokens(std::string_view id) : id_(id) {}
    iterator begin() const { return iterator(id_, 0); }
    iterator end() const { return iterator(id_, id_.size() + 1); }

private:
    std::string_view id_;
};

inline IdTokens id_tokens(std::string_view id) { return IdTokens(id); }

}  // namespace vokta::driver_helper

template <>
struct vokta::json::Record<vokta::driver_helper::SafetyFlags> {
    using T = vokta::driver_helper::SafetyFlags;
    static constexpr std::string_view name = "SafetyFlags";
    static constexpr auto fields = std::tuple{
        field("is_composite_parent", &T::is_composite_parent),
        field("is_hub", &T::is_hub),
        field("is_hid_input", &T::is_hid_input),
        field("is_mass_storage", &T::is_mass_storage),
        field("already_winusb", &T::already_winusb),
    };
};

template <>
struct vokta::json::Enum<vokta::driver_helper::InterfaceRecommendation> {
    using E = vokta::driver_helper::InterfaceRecommendation;
    static constexpr std::pair<E, std::string_view> variants[] = {
        {E::Recommended, "recommended"}, {E::Optional, "optional"}, {E::Locked, "locked"}, {E::Unknown, "unknown"}};
};

template <>
struct vokta::json::Record<vokta::driver_helper::DeviceInterface> {
    using T = vokta::driver_helper::DeviceInterface;
    static constexpr std::string_view name = "DeviceInterface";
    static constexpr auto fields = std::tuple{
        field("instance_id", &T::instance_id),
        field("hardware_ids", &T::hardware_ids),
        field("compatible_ids", &T::compatible_ids),
        field("class", &T::class_name),
        field("class_guid", &T::class_guid),
        field("current_service", &T::current_service),
        field("current_inf", &T::current_inf),
        field("friendly_name", &T::friendly_name),
        field("manufacturer", &T::manufacturer),
        field("vid", &T::vid),
        field("pid", &T::pid),
        field("mi", &T::mi),
        field("parent_instance_id", &T::parent_instance_id),
        field("class_code", &T::class_code),
        field("subclass", &T::subclass),
        field("protocol", &T::protocol),
        field("function_label", &T::function_label),
        field("is_composite_parent", &T::is_composite_parent).with_default(),
        field("safety_flags", &T::safety_flags).with_default(),
        field("recommendation", &T::recommendation).with_default(),
        field("dossier", &T::dossier).skip_if_none(),
    };
};

template <>
struct vokta::json::Codec<vokta::driver_helper::Dossier> {
    static Result<vokta::driver_helper::Dossier> decode(const Source& source);
    static Value encode(const vokta::driver_helper::Dossier& dossier);
};
