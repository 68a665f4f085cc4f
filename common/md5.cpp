#include "common/md5.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "common/hex.hpp"

namespace vokta::common {

struct StreamingMd5::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

StreamingMd5::StreamingMd5() : context_(std::make_unique<Context>()) {
    if (!context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 digest unavailable");
    }
}

StreamingMd5::~StreamingMd5() = default;

void StreamingMd5::update(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context_->md.get(), bytes.data(), bytes.size());
}

std::string StreamingMd5::finish_hex() {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md.get(), digest.data(), &length);
    return hex_encode(std::span<const std::uint8_t>(digest.data(), length));
}

std::string md5_hex(std::string_view bytes) {
    StreamingMd5 md5;
    md5.update(bytes);
    return md5.finish_hex();
}

}  // namespace vokta::common
