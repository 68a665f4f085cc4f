#pragma once
// MD5 computed while the bytes pass (downloads are checked against the digest their offer names);
// never used where a digest must resist forgery.
#include <memory>
#include <string>
#include <string_view>

namespace vokta::common {

class StreamingMd5 {
public:
    StreamingMd5();
    ~StreamingMd5();
    StreamingMd5(const StreamingMd5&) = delete;
    StreamingMd5& operator=(const StreamingMd5&) = delete;

    void update(std::string_view bytes);
    // The digest of everything fed so far, as 32 lower-case hexadecimal characters; the state
    // is spent afterwards.
    std::string finish_hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The digest of `bytes` in one go.
std::string md5_hex(std::string_view bytes);

}  // namespace vokta::common
