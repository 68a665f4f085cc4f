#include "common/siphash.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <stdexcept>

namespace vokta::common {

std::uint64_t siphash(unsigned c_rounds, unsigned d_rounds, const SipKey& key, std::span<const std::uint8_t> bytes) {
    const std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "SIPHASH", nullptr),
                                                                &EVP_MAC_free);
    if (!mac) throw std::runtime_error("SipHash is not available in libcrypto");
    const std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()), &EVP_MAC_CTX_free);
    if (!ctx) throw std::runtime_error("SipHash context could not be made");
    std::size_t size = 8;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                                 OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                                 OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds), OSSL_PARAM_END};
    std::array<std::uint8_t, 8> out{};
    std::size_t written = 0;
    if (EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &written, out.size()) != 1 || written != out.size()) {
        throw std::runtime_error("SipHash failed");
    }
    std::uint64_t value = 0;
    for (std::size_t i = out.size(); i-- > 0;) value = (value << 8) | out[i];
    return value;
}

}  // namespace vokta::common
