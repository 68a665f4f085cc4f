// The credential store on Linux: the freedesktop Secret Service (gnome-keyring, KWallet...),
// reached through libsecret's blocking calls. A credential is one item of the default
// collection, found by its "service" and "username" attributes and labelled with its target
// name; its secret is the UTF-8 text.
#include <libsecret/secret.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/credentials/credential_store.hpp"
#include "platform/environment.hpp"

namespace vokta::platform::credentials {
namespace {

// Matched by attributes only, so items written under another schema name still count.
const SecretSchema credential_schema = {"org.freedesktop.Secret.Generic",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};

constexpr const char* kContentType = "text/plain";

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, GErrorFree>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValueHandle = std::unique_ptr<SecretValue, SecretValueUnref>;

CredentialError unavailable(const GError* error, const char* fallback) {
    const bool has_text = error != nullptr && error->message != nullptr && *error->message != 0;
    return CredentialError{CredentialErrorKind::Unavailable, has_text ? error->message : fallback};
}

CredentialError no_entry() { return CredentialError{CredentialErrorKind::NoEntry, "no such credential"}; }

// Whether a session bus is there to be reached: its address is given, or the standard socket of
// the user's runtime folder exists. Without one, libdbus would try to autolaunch a bus for the
// X display, which can leave the caller waiting forever on a keyring that never answers.
bool session_bus_present() {
    const auto environment = platform::env();
    if (const auto address = environment->get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) {
        return true;
    }
    const auto runtime = environment->get("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty()) return false;
    std::error_code error;
    return std::filesystem::is_socket(std::filesystem::path(*runtime) / "bus", error);
}

CredentialError no_bus() {
    return CredentialError{CredentialErrorKind::Unavailable, "no D-Bus session bus to reach the Secret Service"};
}

class SecretServiceStore final : public CredentialStore {
protected:
    CredentialResult<std::string> read_secret(const CredentialName& name) override {
        if (!session_bus_present()) return std::unexpected(no_bus());
        GError* raw_error = nullptr;
        ValueHandle value(secret_password_lookup_binary_sync(&credential_schema, nullptr, &raw_error, "service",
                                                             name.service().c_str(), "username", name.user().c_str(),
                                                             static_cast<char*>(nullptr)));
        const ErrorHandle error(raw_error);
        if (error) {
            return std::unexpected(unavailable(error.get(), "secret service lookup failed"));
        }
        if (!value) {
            return std::unexpected(no_entry());
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::string(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    }

    CredentialResult<void> write_secret(const CredentialName& name, std::string_view secret) override {
        if (!session_bus_present()) return std::unexpected(no_bus());
        const ValueHandle value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), kContentType));
        GError* raw_error = nullptr;
        const gboolean stored = secret_password_store_binary_sync(
            &credential_schema, SECRET_COLLECTION_DEFAULT, name.target().c_str(), value.get(), nullptr, &raw_error,
            "service", name.service().c_str(), "username", name.user().c_str(), static_cast<char*>(nullptr));
        const ErrorHandle error(raw_error);
        if (stored == FALSE) {
            return std::unexpected(unavailable(error.get(), "secret service refused the item"));
        }
        return {};
    }

    CredentialResult<void> remove_secret(const CredentialName& name) override {
        if (!session_bus_present()) return std::unexpected(no_bus());
        GError* raw_error = nullptr;
        const gboolean removed = secret_password_clear_sync(&credential_schema, nullptr, &raw_error, "service",
                                                            name.service().c_str(), "username", name.user().c_str(),
                                                            static_cast<char*>(nullptr));
        const ErrorHandle error(raw_error);
        if (error) {
            return std::unexpected(unavailable(error.get(), "secret service clear failed"));
        }
        if (removed == FALSE) {
            return std::unexpected(no_entry());
        }
        return {};
    }
};

}  // namespace

std::shared_ptr<CredentialStore> os_credential_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace vokta::platform::credentials
