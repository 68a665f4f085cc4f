#pragma once
// The argument records of the account commands. Every field is passed to the service as the web
// app sent it; none of them is ever logged, and a refusal never quotes what was given.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"

namespace vokta::session {

struct EmailCodeArgs {
    std::string email;
    std::string purpose;
    std::string language;
};

struct RegisterEmailArgs {
    std::string email;
    std::string code;
    std::optional<std::string> username;  // absent or null: sent as ""
    std::optional<std::string> password;
    std::string language;
};

// Registration and sign-in by user name take the same fields under their own names, as do the
// e-mail sign-in and the binding of an e-mail address.
struct UsernamePasswordArgs {
    std::string username;
    std::string password;
    std::string language;
};
struct RegisterUsernameArgs : UsernamePasswordArgs {};
struct LoginUsernameArgs : UsernamePasswordArgs {};

struct EmailAndCodeArgs {
    std::string email;
    std::string code;
    std::string language;
};
struct LoginEmailArgs : EmailAndCodeArgs {};
struct BindEmailArgs : EmailAndCodeArgs {};

struct PasswordResetRequestArgs {
    std::string email;
    std::string language;
};

struct PasswordResetConfirmArgs {
    std::string token;
    std::string new_password;
    std::string language;
};

struct SetPasswordArgs {
    std::string new_password;
    std::string language;
};

struct ChangePasswordArgs {
    std::string old_password;
    std::string new_password;
    std::string language;
};

// A decoder's message with the values it describes replaced by their kind: "invalid type: string
// \"hunter2\", expected ..." becomes "invalid type: string, expected ...". Field names, lengths
// and positions stay.
std::string without_values(std::string_view message);

}  // namespace vokta::session

namespace vokta::session::detail {

template <class C>
constexpr auto username_password_fields() {
    using B = UsernamePasswordArgs;
    return std::tuple{json::inherited_field<C>("username", &B::username),
                      json::inherited_field<C>("password", &B::password),
                      json::inherited_field<C>("language", &B::language)};
}

template <class C>
constexpr auto email_code_fields() {
    using B = EmailAndCodeArgs;
    return std::tuple{json::inherited_field<C>("email", &B::email), json::inherited_field<C>("code", &B::code),
                      json::inherited_field<C>("language", &B::language)};
}

}  // namespace vokta::session::detail

template <>
struct vokta::json::Record<vokta::session::EmailCodeArgs> {
    using T = vokta::session::EmailCodeArgs;
    static constexpr std::string_view name = "EmailCodeArgs";
    static constexpr auto fields = std::tuple{field("email", &T::email), field("purpose", &T::purpose),
                                              field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::session::RegisterEmailArgs> {
    using T = vokta::session::RegisterEmailArgs;
    static constexpr std::string_view name = "RegisterEmailArgs";
    static constexpr auto fields = std::tuple{field("email", &T::email), field("code", &T::code),
                                              field("username", &T::username), field("password", &T::password),
                                              field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::session::RegisterUsernameArgs> {
    static constexpr std::string_view name = "RegisterUsernameArgs";
    static constexpr auto fields =
        vokta::session::detail::username_password_fields<vokta::session::RegisterUsernameArgs>();
};

template <>
struct vokta::json::Record<vokta::session::LoginUsernameArgs> {
    static constexpr std::string_view name = "LoginUsernameArgs";
    static constexpr auto fields =
        vokta::session::detail::username_password_fields<vokta::session::LoginUsernameArgs>();
};

template <>
struct vokta::json::Record<vokta::session::LoginEmailArgs> {
    static constexpr std::string_view name = "LoginEmailArgs";
    static constexpr auto fields = vokta::session::detail::email_code_fields<vokta::session::LoginEmailArgs>();
};

template <>
struct vokta::json::Record<vokta::session::BindEmailArgs> {
    static constexpr std::string_view name = "BindEmailArgs";
    static constexpr auto fields = vokta::session::detail::email_code_fields<vokta::session::BindEmailArgs>();
};

template <>
struct vokta::json::Record<vokta::session::PasswordResetRequestArgs> {
    using T = vokta::session::PasswordResetRequestArgs;
    static constexpr std::string_view name = "PasswordResetRequestArgs";
    static constexpr auto fields = std::tuple{field("email", &T::email), field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::session::PasswordResetConfirmArgs> {
    using T = vokta::session::PasswordResetConfirmArgs;
    static constexpr std::string_view name = "PasswordResetConfirmArgs";
    static constexpr auto fields = std::tuple{field("token", &T::token), field("newPassword", &T::new_password),
                                              field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::session::SetPasswordArgs> {
    using T = vokta::session::SetPasswordArgs;
    static constexpr std::string_view name = "SetPasswordArgs";
    static constexpr auto fields = std::tuple{field("newPassword", &T::new_password), field("language", &T::language)};
};

template <>
struct vokta::json::Record<vokta::session::ChangePasswordArgs> {
    using T = vokta::session::ChangePasswordArgs;
    static constexpr std::string_view name = "ChangePasswordArgs";
    static constexpr auto fields = std::tuple{field("oldPassword", &T::old_password),
                                              field("newPassword", &T::new_password), field("language", &T::language)};
};
