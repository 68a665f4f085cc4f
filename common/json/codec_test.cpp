#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "testing/case_names.hpp"

namespace vokta::json {
namespace {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Settings {
    std::string name;
    std::uint8_t volume = 7;
    std::optional<double> gain = 1.5;
    std::optional<std::string> note;
    std::vector<Point> points;
    Value extra;
};

struct Strict {
    bool on = false;
    std::int64_t level = 0;
};

struct Single {
    std::uint16_t a = 0;
};

struct Empty {};

struct Inner {
    std::int32_t x = 0;
};
struct Middle {
    Inner inner;
};
struct Outer {
    Middle outer;
};

enum class Mode { off, tap, hold };
enum class Lone { only };

struct SerialTransport {
    std::string port;
    std::uint32_t baud = 115200;
    friend bool operator==(const SerialTransport&, const SerialTransport&) = default;
};
struct AccessoryTransport {
    std::uint16_t vendor = 0;
    friend bool operator==(const AccessoryTransport&, const AccessoryTransport&) = default;
};
struct NoTransport : Unit {};
using TransportChoice = std::variant<SerialTransport, AccessoryTransport, NoTransport>;

// A hand-rolled codec: "#rrggbb".
struct Rgb {
    std::uint32_t packed = 0;
};

}  // namespace

template <>
struct Record<Point> {
    static constexpr std::string_view name = "Point";
    static constexpr auto fields = std::tuple{field("x", &Point::x), field("y", &Point::y)};
};

template <>
struct Record<Settings> {
    static constexpr std::string_view name = "Settings";
    static constexpr auto fields = std::tuple{
        field("name", &Settings::name),
        field("volume", &Settings::volume).with_default(),
        field("gain", &Settings::gain),
        field("note", &Settings::note).skip_if_none(),
        field("points", &Settings::points).with_default(),
        field("extra", &Settings::extra).with_default(),
    };
};

template <>
struct Record<Strict> {
    static constexpr std::string_view name = "Strict";
    static constexpr auto fields = std::tuple{field("on", &Strict::on), field("level", &Strict::level)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct Record<Single> {
    static constexpr std::string_view name = "Single";
    static constexpr auto fields = std::tuple{field("a", &Single::a)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct Record<Empty> {
    static constexpr std::string_view name = "Empty";
    static constexpr auto fields = std::tuple{};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct Record<Inner> {
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields = std::tuple{field("x", &Inner::x)};
};
template <>
struct Record<Middle> {
    static constexpr std::string_view name = "Middle";
    static constexpr auto fields = std::tuple{field("inner", &Middle::inner)};
};
template <>
struct Record<Outer> {
    static constexpr std::string_view name = "Outer";
    static constexpr auto fields = std::tuple{field("outer", &Outer::outer)};
};

template <>
struct Enum<Mode> {
    static constexpr std::pair<Mode, std::string_view> variants[] = {
        {Mode::off, "off"}, {Mode::tap, "tap"}, {Mode::hold, "hold"}};
};

template <>
struct Enum<Lone> {
    static constexpr std::pair<Lone, std::string_view> variants[] = {{Lone::only, "Only"}};
    static constexpr std::string_view expecting = "the lone mode";
};

template <>
struct Record<SerialTransport> {
    static constexpr std::string_view name = "SerialTransport";
    static constexpr auto fields = std::tuple{field("port", &SerialTransport::port),
                                              field("baud", &SerialTransport::baud).with_default()};
};
template <>
struct Record<AccessoryTransport> {
    static constexpr std::string_view name = "AccessoryTransport";
    static constexpr auto fields = std::tuple{field("vendor", &AccessoryTransport::vendor)};
};
template <>
struct Tagged<TransportChoice> {
    static constexpr std::string_view name = "TransportChoice";
    static constexpr std::string_view variants[] = {"Serial", "Accessory", "None"};
};

template <>
struct Codec<Rgb> {
    static Result<Rgb> decode(const Source& source) {
        const auto text = Codec<std::string>::decode(source);
        if (!text) {
            return std::unexpected(text.error());
        }
        if (text->size() != 7 || text->front() != '#') {
            return std::unexpected(source.invalid_value("a colour like #12abef"));
        }
        return Rgb{static_cast<std::uint32_t>(std::stoul(text->substr(1), nullptr, 16))};
    }
    static Value encode(const Rgb&) { return nullptr; }
};

namespace {

// What decoding `text` as T gives on each road: from the parsed Value, and from the text.
struct Outcome {
    std::string value_road;
    std::string text_road;
};

template <class T>
Outcome decode_both(std::string_view text) {
    const auto parsed = parse(text);
    if (!parsed) {
        return {"parse failed: " + parsed.error().to_string(), ""};
    }
    const auto from_value = decode<T>(*parsed);
    const auto from_text = decode_text<T>(text);
    return {from_value ? "ok" : from_value.error().to_string(), from_text ? "ok" : from_text.error().to_string()};
}

struct MessageCase {
    const char* name;
    std::string text;
    Outcome (*decode)(std::string_view);
    std::string message;   // both roads
    std::string position;  // text road only
    friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DecodeMessages, MatchOnBothRoads) {
    const MessageCase& c = GetParam();
    const Outcome outcome = c.decode(c.text);
    EXPECT_EQ(outcome.value_road, c.message) << c.text;
    EXPECT_EQ(outcome.text_road, c.message + " at " + c.position) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Json, DecodeMessages,
    ::testing::Values(
        MessageCase{"string_for_i32_member", R"({"x": "a", "y": 1})", decode_both<Point>,
                    R"(invalid type: string "a", expected i32)", "line 1 column 9"},
        MessageCase{"escapes_in_quoted_string", "[1, \"q\\\"\\\\\\n\\t\\u001f\"]", decode_both<Point>,
                    R"(invalid type: string "q\"\\\n\t\u001f", expected i32)", "line 1 column 21"},
        MessageCase{"integer_for_struct", "5", decode_both<Point>, "invalid type: integer `5`, expected struct Point",
                    "line 1 column 1"},
        MessageCase{"null_for_struct_after_space", " null", decode_both<Point>,
                    "invalid type: null, expected struct Point", "line 1 column 5"},
        MessageCase{"float_in_bool_list", "[true, 2.5]", decode_both<std::vector<bool>>,
                    "invalid type: floating point `2.5`, expected a boolean", "line 1 column 10"},
        MessageCase{"null_for_string", "null", decode_both<std::string>, "invalid type: null, expected a string",
                    "line 1 column 4"},
        MessageCase{"bool_for_f64", "true", decode_both<double>, "invalid type: boolean `true`, expected f64",
                    "line 1 column 4"},
        MessageCase{"integer_too_large_for_u8", "300", decode_both<std::uint8_t>,
                    "invalid value: integer `300`, expected u8", "line 1 column 3"},
        MessageCase{"negative_for_u32", "-1", decode_both<std::uint32_t>, "invalid value: integer `-1`, expected u32",
                    "line 1 column 2"},
        MessageCase{"integer_too_small_for_i8", "-129", decode_both<std::int8_t>,
                    "invalid value: integer `-129`, expected i8", "line 1 column 4"},
        MessageCase{"float_for_i8", "30.0", decode_both<std::int8_t>,
                    "invalid type: floating point `30.0`, expected i8", "line 1 column 4"},
        MessageCase{"exponent_for_i64", "1e20", decode_both<std::int64_t>,
                    "invalid type: floating point `100000000000000000000.0`, expected i64", "line 1 column 4"},
        MessageCase{"map_for_sequence", "{}", decode_both<std::vector<int>>, "invalid type: map, expected a sequence",
                    "line 1 column 2"},
        MessageCase{"sequence_for_map", "[]", decode_both<std::map<std::string, int>>,
                    "invalid type: sequence, expected a map", "line 1 column 2"},
        MessageCase{"missing_member", R"({"volume": 3})", decode_both<Settings>, "missing field `name`",
                    "line 1 column 13"},
        // Absent members are reported in declared order, not key order.
        MessageCase{"missing_members_in_declared_order", "{}", decode_both<Strict>, "missing field `on`",
                    "line 1 column 2"},
        MessageCase{"unknown_member_of_several", R"({"on": true, "lvl": 1})", decode_both<Strict>,
                    "unknown field `lvl`, expected one of `on`, `level`", "line 1 column 18"},
        MessageCase{"unknown_member_of_one", R"({"b": 1})", decode_both<Single>, "unknown field `b`, expected `a`",
                    "line 1 column 4"},
        MessageCase{"unknown_member_of_none", R"({"b": 1})", decode_both<Empty>,
                    "unknown field `b`, there are no fields", "line 1 column 4"},
        MessageCase{"unknown_variant_of_several", "\"blink\"", decode_both<Mode>,
                    "unknown variant `blink`, expected one of `off`, `tap`, `hold`", "line 1 column 7"},
        MessageCase{"unknown_variant_of_one", "\"x\"", decode_both<Lone>, "unknown variant `x`, expected `Only`",
                    "line 1 column 3"},
        MessageCase{"integer_for_variant", "3", decode_both<Mode>,
                    "invalid type: integer `3`, expected variant identifier", "line 1 column 1"},
        MessageCase{"integer_for_variant_with_own_expecting", "3", decode_both<Lone>,
                    "invalid type: integer `3`, expected the lone mode", "line 1 column 1"},
        MessageCase{"missing_member_two_levels_down", "{\"outer\": {\"inner\": {}}}", decode_both<Outer>,
                    "missing field `x`", "line 1 column 22"},
        MessageCase{"array_too_short_for_two_members", "[1]", decode_both<Point>,
                    "invalid length 1, expected struct Point with 2 elements", "line 1 column 3"},
        MessageCase{"array_too_short_for_one_member", "[]", decode_both<Single>,
                    "invalid length 0, expected struct Single with 1 element", "line 1 column 2"},
        MessageCase{"array_too_long", "[1, 2, 3]", decode_both<Point>,
                    "invalid length 3, expected fewer elements in array", "line 1 column 9"},
        MessageCase{"null_for_struct_variant", R"({"Serial": null})", decode_both<TransportChoice>,
                    "invalid type: null, expected struct variant TransportChoice::Serial", "line 1 column 15"},
        MessageCase{"array_too_short_for_struct_variant", R"({"Serial": []})", decode_both<TransportChoice>,
                    "invalid length 0, expected struct variant TransportChoice::Serial with 2 elements",
                    "line 1 column 13"},
        MessageCase{"unit_form_of_struct_variant", R"("Serial")", decode_both<TransportChoice>,
                    "invalid type: unit variant, expected struct variant TransportChoice::Serial", "line 1 column 8"},
        MessageCase{"unknown_tagged_variant", R"({"Usb": {}})", decode_both<TransportChoice>,
                    "unknown variant `Usb`, expected one of `Serial`, `Accessory`, `None`", "line 1 column 6"},
        MessageCase{"two_keys_for_tagged_variant", R"({"None": null, "Serial": {}})", decode_both<TransportChoice>,
                    "invalid value: map, expected map with a single key", "line 1 column 28"},
        MessageCase{"value_for_unit_variant", R"({"None": 1})", decode_both<TransportChoice>,
                    "invalid type: integer `1`, expected unit variant", "line 1 column 10"},
        MessageCase{"hand_rolled_codec_refusal", R"("#12")", decode_both<Rgb>,
                    R"(invalid value: string "#12", expected a colour like #12abef)", "line 1 column 5"}),
    case_names::by_name);

TEST(Decode, RecordMembersAbsentNullAndDefaulted) {
    const auto full = decode_text<Settings>(
        R"({"name": "pad", "volume": 9, "gain": null, "note": "n", "points": [[1, 2], {"y": 4, "x": 3}],
            "extra": {"k": 1}, "unknown": [1]})");
    ASSERT_TRUE(full.has_value()) << full.error().to_string();
    EXPECT_EQ(full->name, "pad");
    EXPECT_EQ(full->volume, 9);
    EXPECT_EQ(full->gain, std::nullopt);
    EXPECT_EQ(full->note, "n");
    EXPECT_EQ(full->points, (std::vector<Point>{{1, 2}, {3, 4}}));
    EXPECT_EQ(to_string(full->extra), R"({"k":1})");

    // Absent: defaulted members keep their defaults, optional ones become nullopt.
    const auto sparse = decode<Settings>(Value::object({{"name", "x"}}));
    ASSERT_TRUE(sparse.has_value());
    EXPECT_EQ(sparse->volume, 7);
    EXPECT_EQ(sparse->gain, std::nullopt);
    EXPECT_TRUE(sparse->points.empty());
}

TEST(Decode, ArrayFormRecordsByPosition) {
    EXPECT_EQ(decode_text<Point>("[4, -5]"), (Point{4, -5}));
    // Defaulted members may be left off the end.
    EXPECT_EQ(decode_text<SerialTransport>(R"(["/dev/ttyS0"])"), (SerialTransport{"/dev/ttyS0", 115200}));
    // Elements decode in order; the first failure wins over the length.
    const auto bad = decode_text<Point>(R"([1, "a", 3])");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, R"(invalid type: string "a", expected i32)");
}

TEST(Decode, RepeatedKeys) {
    const std::string twice = R"({"name": "a", "name": "b"})";
    // The text road sees both and refuses the member; the value road only ever sees the last.
    EXPECT_EQ(decode_text<Settings>(twice).error().to_string(), "duplicate field `name` at line 1 column 20");
    EXPECT_EQ(decode<Settings>(*parse(twice))->name, "b");

    // A repeated key naming no member, inside a map or inside a raw Value: the last one wins.
    const auto lenient = decode_text<Settings>(R"({"zz": 1, "zz": 2, "name": "n", "extra": {"k": 1, "k": 2}})");
    ASSERT_TRUE(lenient.has_value()) << lenient.error().to_string();
    EXPECT_EQ(to_string(lenient->extra), R"({"k":2})");
    const auto map = decode_text<std::map<std::string, int>>(R"({"k": 1, "j": 0, "k": 2})");
    EXPECT_EQ(map, (std::map<std::string, int>{{"j", 0}, {"k", 2}}));
}

// The value road visits members in byte order even when the Value was built out of order; the
// text road visits them as written. Which bad member is reported shows the order.
TEST(Decode, MemberVisitingOrder) {
    Value unsorted = Value::object();
    unsorted["y"] = "late";
    unsorted["x"] = "early";
    EXPECT_EQ(decode<Point>(unsorted).error().message, R"(invalid type: string "early", expected i32)");
    EXPECT_EQ(decode_text<Point>(R"({"y": "late", "x": "early"})").error().message,
              R"(invalid type: string "late", expected i32)");
}

TEST(Decode, NumbersAcrossKinds) {
    EXPECT_EQ(decode_text<double>("3"), 3.0);
    EXPECT_EQ(decode_text<float>("-2"), -2.0f);
    EXPECT_EQ(decode_text<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(decode_text<std::int64_t>("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(decode<std::uint8_t>(Value(std::int64_t{255})), 255);
    EXPECT_EQ(decode_text<std::int64_t>("18446744073709551615").error().message,
              "invalid value: integer `18446744073709551615`, expected i64");
}

TEST(Decode, DepthLimitOnTextRoad) {
    std::string deepest(128, '[');
    deepest += std::string(128, ']');
    EXPECT_TRUE(decode_text<std::vector<Value>>(deepest).has_value());
    EXPECT_EQ(decode_text<std::vector<Value>>("[" + deepest + "]").error().message, "recursion limit exceeded");
}

TEST(Encode, RecordsInDeclaredOrderMapsByBytes) {
    Settings settings;
    settings.name = "pad";
    settings.points = {{1, 2}};
    EXPECT_EQ(encode_text(settings), R"({"name":"pad","volume":7,"gain":1.5,"points":[{"x":1,"y":2}],"extra":null})");
    settings.note = "n";
    settings.gain.reset();
    EXPECT_EQ(encode_text(settings),
              R"({"name":"pad","volume":7,"gain":null,"note":"n","points":[{"x":1,"y":2}],"extra":null})");

    const std::map<std::string, Mode> modes{{"é", Mode::tap}, {"b", Mode::off}, {"B", Mode::hold}, {"_", Mode::off}};
    EXPECT_EQ(encode_text(modes), R"({"B":"hold","_":"off","b":"off","é":"tap"})");
}

TEST(Encode, TaggedEnumsRoundTrip) {
    const std::vector<TransportChoice> choices{SerialTransport{"/dev/ttyUSB0", 9600}, AccessoryTransport{0x18d1},
                                               NoTransport{}};
    const std::string text = encode_text(choices);
    EXPECT_EQ(text, R"([{"Serial":{"port":"/dev/ttyUSB0","baud":9600}},{"Accessory":{"vendor":6353}},"None"])");
    const auto back = decode_text<std::vector<TransportChoice>>(text);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, choices);
    EXPECT_EQ(decode<std::vector<TransportChoice>>(*parse(text)), choices);
    EXPECT_EQ(decode_text<TransportChoice>(R"({"None": null})"), TransportChoice(NoTransport{}));
}

}  // namespace
}  // namespace vokta::json
