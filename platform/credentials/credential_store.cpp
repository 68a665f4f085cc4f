#include "platform/credentials/credential_store.hpp"

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace vokta::platform::credentials {

CredentialName::CredentialName(std::string_view service, std::string_view user) : service_(service), user_(user) {
    target_.reserve(user.size() + 1 + service.size());
    target_.append(user).append(".").append(service);
}

std::expected<std::size_t, CredentialError> utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = common::decode_utf8_char(text, pos);
        if (!decoded.valid) {
            return std::unexpected(CredentialError{CredentialErrorKind::SecretNotText, "secret is not valid UTF-8"});
        }
        units += decoded.code_point >= 0x10000 ? 2 : 1;
        pos += decoded.length;
    }
    return units;
}

CredentialResult<CredentialName> CredentialStore::open(std::string_view service, std::string_view user) const {
    if (user.size() > max_user_name_bytes) {
        return std::unexpected(CredentialError{CredentialErrorKind::NameTooLong,
                                               fmt::format("user name of {} bytes exceeds the limit of {} bytes",
                                                           user.size(), max_user_name_bytes)});
    }
    CredentialName name(service, user);
    if (name.target().size() > max_target_name_bytes) {
        return std::unexpected(CredentialError{CredentialErrorKind::NameTooLong,
                                               fmt::format("target name of {} bytes exceeds the limit of {} bytes",
                                                           name.target().size(), max_target_name_bytes)});
    }
    return name;
}

CredentialResult<std::string> CredentialStore::read(const CredentialName& name) {
    auto secret = read_secret(name);
    if (secret && !common::is_valid_utf8(*secret)) {
        return std::unexpected(CredentialError{CredentialErrorKind::SecretNotText, "stored secret is not valid UTF-8"});
    }
    return secret;
}

CredentialResult<void> CredentialStore::write(const CredentialName& name, std::string_view secret) {
    const auto units = utf16_length(secret);
    if (!units) {
        return std::unexpected(units.error());
    }
    if (*units > max_secret_utf16_units) {
        return std::unexpected(CredentialError{CredentialErrorKind::SecretTooLong,
                                               fmt::format("secret of {} UTF-16 code units exceeds the limit of {}",
                                                           *units, max_secret_utf16_units)});
    }
    return write_secret(name, secret);
}

CredentialResult<void> CredentialStore::remove(const CredentialName& name) { return remove_secret(name); }

}  // namespace vokta::platform::credentials
