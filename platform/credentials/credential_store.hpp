#pragma once
// The OS credential store: small secret texts kept per user by the operating system (the Secret
// Service on Linux, the credential manager on Windows), one generic credential per service and
// user name. The limits of the strictest backend are enforced here, for every backend alike, so
// the program behaves the same wherever it runs.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vokta::platform::credentials {

enum class CredentialErrorKind : std::uint8_t {
    NoEntry,        // nothing is stored under the name
    NameTooLong,    // the user name or the target name breaks the store's limits
    SecretTooLong,  // the secret takes more than 2,560 bytes as UTF-16
    SecretNotText,  // the secret is not valid UTF-8, so it is no text the store can hold
    Unavailable,    // the store could not be reached or refused the call
};

// The text names the failure only; it never holds a secret.
struct CredentialError {
    CredentialErrorKind kind = CredentialErrorKind::Unavailable;
    std::string text;
};

template <class T>
using CredentialResult = std::expected<T, CredentialError>;

inline constexpr std::size_t max_user_name_bytes = 513;
inline constexpr std::size_t max_target_name_bytes = 32767;
inline constexpr std::size_t max_secret_utf16_units = 1280;  // 2,560 bytes

// The name of one credential, checked against the limits. Its target name is the user name, a
// full stop and the service name.
class CredentialName {
public:
    [[nodiscard]] const std::string& service() const { return service_; }
    [[nodiscard]] const std::string& user() const { return user_; }
    [[nodiscard]] const std::string& target() const { return target_; }

private:
    friend class CredentialStore;
    CredentialName(std::string_view service, std::string_view user);

    std::string service_;
    std::string user_;
    std::string target_;
};

// The UTF-16 length of a UTF-8 text; nothing when the text is not valid UTF-8.
std::expected<std::size_t, CredentialError> utf16_length(std::string_view text);

// One backend of the store. Usable from several threads at once; it keeps nothing open between
// calls. The public calls check the limits and the text form, then hand over to the backend.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Prepares the name of a credential; reads nothing. Fails with NameTooLong only.
    CredentialResult<CredentialName> open(std::string_view service, std::string_view user) const;

    // The stored secret; NoEntry when there is none, SecretNotText when what is stored is not
    // valid UTF-8.
    CredentialResult<std::string> read(const CredentialName& name);

    // Stores the secret, replacing an earlier one.
    CredentialResult<void> write(const CredentialName& name, std::string_view secret);

    // Removes the credential; NoEntry when there was none.
    CredentialResult<void> remove(const CredentialName& name);

protected:
    virtual CredentialResult<std::string> read_secret(const CredentialName& name) = 0;
    virtual CredentialResult<void> write_secret(const CredentialName& name, std::string_view secret) = 0;
    virtual CredentialResult<void> remove_secret(const CredentialName& name) = 0;
};

// The operating system's store of the current user (the Secret Service through libsecret).
std::shared_ptr<CredentialStore> os_credential_store();

}  // namespace vokta::platform::credentials
