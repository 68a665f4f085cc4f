#include "core/api/profile_records.hpp"

#include <array>
#include <expected>
#include <utility>

#include "common/json/decode.hpp"
#include "common/json/messages.hpp"

namespace vokta::json {
namespace {

using core::api::ProfileConfig;
using core::api::ProfileDetail;
using core::api::Scene;

// Decodes one typed member into `slot`; a second occurrence of its key is
// refused.
template <class M>
std::expected<void, Error> take(const Source::Member& member, bool& seen, M& slot) {
    if (seen) {
        return std::unexpected(member.key_error(detail::duplicate_field_message(member.key)));
    }
    seen = true;
    auto decoded = Codec<M>::decode(member.value);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    slot = std::move(*decoded);
    return {};
}

// Reads an object whose typed keys are `keys`: `read(index, member, seen)`
// decodes typed member `index`, every other member goes into `extra` (a
// repeated one keeps its last value).
template <std::size_t N, class Read>
std::expected<std::array<bool, N>, Error> read_keeping(const Source& source, std::string_view expectation,
                                                       const std::array<std::string_view, N>& keys,
                                                       std::map<std::string, Value>& extra, const Read& read) {
    if (source.kind() != Kind::object) {
        return std::unexpected(source.invalid_type(expectation));
    }
    std::array<bool, N> seen{};
    for (const Source::Member& member : source.members()) {
        const std::size_t index = detail::find_name(keys, member.key);
        if (index == N) {
            extra.insert_or_assign(std::string(member.key), member.value.to_value());
            continue;
        }
        if (auto done = read(index, member, seen[index]); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    return seen;
}

void append_extra(Value& out, const std::map<std::string, Value>& extra) {
    auto& members = out.get_ref<Value::object_t&>();
    for (const auto& [key, value] : extra) {
        members.emplace_back(key, value);
    }
}

constexpr std::array<std::string_view, 5> kSceneKeys = {"id", "name", "baseMapIds", "defaultBaseMapId", "mappings"};
constexpr std::array<std::string_view, 6> kConfigKeys = {"schemaVersion", "profileId", "minClientVersion",
                                                         "name",          "channels",  "scenes"};

}  // namespace

Result<ProfileDetail> Codec<ProfileDetail>::decode(const Source& source) {
    return ObjectRecordCodec<ProfileDetail>::decode(source);
}

Value Codec<ProfileDetail>::encode(const ProfileDetail& detail) {
    return ObjectRecordCodec<ProfileDetail>::encode(detail);
}

Result<Scene> Codec<Scene>::decode(const Source& source) {
    Scene out;
    auto seen = read_keeping(source, "struct Scene", kSceneKeys, out.extra,
                             [&](std::size_t index, const Source::Member& member,
                                 bool& once) -> std::expected<void, Error> {
                                 switch (index) {
                                     case 0: return take(member, once, out.id);
                                     case 1: return take(member, once, out.name);
                                     case 2: return take(member, once, out.base_map_ids);
                                     case 3: return take(member, once, out.default_base_map_id);
                                     default: return take(member, once, out.mappings);
                                 }
                             });
    if (!seen) {
        return std::unexpected(std::move(seen.error()));
    }
    if (!(*seen)[0]) {
        return std::unexpected(source.error(detail::missing_field_message("id")));
    }
    return out;
}

Value Codec<Scene>::encode(const Scene& scene) {
    Value out = Value::object();
    out["id"] = scene.id;
    out["name"] = scene.name;
    out["baseMapIds"] = Codec<std::vector<std::string>>::encode(scene.base_map_ids);
    if (scene.default_base_map_id) {
        out["defaultBaseMapId"] = *scene.default_base_map_id;
    }
    out["mappings"] = Codec<std::vector<Value>>::encode(scene.mappings);
    append_extra(out, scene.extra);
    return out;
}

Result<ProfileConfig> Codec<ProfileConfig>::decode(const Source& source) {
    ProfileConfig out;
    auto seen = read_keeping(source, "struct ProfileConfig", kConfigKeys, out.extra,
                             [&](std::size_t index, const Source::Member& member,
                                 bool& once) -> std::expected<void, Error> {
                                 switch (index) {
                                     case 0: return take(member, once, out.schema_version);
                                     case 1: return take(member, once, out.profile_id);
                                     case 2: return take(member, once, out.min_client_version);
                                     case 3: return take(member, once, out.name);
                                     case 4: return take(member, once, out.channels);
                                     default: return take(member, once, out.scenes);
                                 }
                             });
    if (!seen) {
        return std::unexpected(std::move(seen.error()));
    }
    return out;
}

Value Codec<ProfileConfig>::encode(const ProfileConfig& config) {
    Value out = Value::object();
    out["schemaVersion"] = config.schema_version;
    if (config.profile_id) {
        out["profileId"] = *config.profile_id;
    }
    if (config.min_client_version) {
        out["minClientVersion"] = *config.min_client_version;
    }
    out["name"] = config.name;
    out["channels"] = Codec<std::vector<std::string>>::encode(config.channels);
    out["scenes"] = Codec<std::vector<Scene>>::encode(config.scenes);
    append_extra(out, config.extra);
    return out;
}

}  // namespace vokta::json

namespace vokta::core::api {
namespace {

// The members a create and an update body both take from the configuration.
void append_profile_members(json::Value& body, const ProfileConfig& config) {
    body["name"] = config.name;
    body["channels"] = json::encode(config.channels);
    body["configSchemaVersion"] = config.schema_version;
    body["configData"] = json::encode(config);
}

}  // namespace

std::string CreateProfileRequest::to_json() const {
    json::Value body = json::Value::object();
    append_profile_members(body, config);
    return json::to_string(body);
}

std::string UpdateProfileRequest::to_json() const {
    json::Value body = json::Value::object();
    body["baseVersion"] = base_version;
    append_profile_members(body, config);
    return json::to_string(body);
}

std::string ProfileNameRequest::to_json() const {
    json::Value body = json::Value::object();
    body["name"] = std::string(name);
    return json::to_string(body);
}

}  // namespace vokta::core::api
