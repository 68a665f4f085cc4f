#include "platform/thread_name.hpp"

#include <pthread.h>

#include <array>

#include "platform/fault_injection.hpp"

namespace vokta::platform {
namespace {

// Linux keeps 16 bytes including the terminating NUL.
constexpr std::size_t name_limit = 15;

constexpr bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

}  // namespace

std::size_t max_thread_name_bytes() { return name_limit; }

Result<void> set_current_thread_name(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    if (name.size() > name_limit) {
        std::size_t cut = name_limit;
        while (cut > 0 && is_utf8_continuation(name[cut])) {
            --cut;
        }
        name = name.substr(0, cut);
    }
    if (const auto fault = injected_fault(FaultOp::ThreadName)) {
        return std::unexpected(os_error(*fault));
    }
    const std::string terminated(name);
    if (const int rc = ::pthread_setname_np(::pthread_self(), terminated.c_str()); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    return {};
}

std::string current_thread_name() {
    std::array<char, name_limit + 1> buffer{};
    if (::pthread_getname_np(::pthread_self(), buffer.data(), buffer.size()) != 0) {
        return {};
    }
    return std::string(buffer.data());
}

}  // namespace vokta::platform
