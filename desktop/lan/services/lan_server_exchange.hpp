#pragma once
// One request as the routes see it: its head, its body read on demand within a limit, and one
// answer. The server's connection code implements it over the socket; routes know no HTTP
// library.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vokta::lan_upload {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline const HeaderList kJsonHeaders{{"Content-Type", "application/json"}};

class Exchange {
public:
    virtual ~Exchange() = default;

    virtual std::string_view method() const = 0;
    virtual std::string_view target() const = 0;
    // The first header of that name, in any letter case.
    virtual std::optional<std::string> header(std::string_view name) const = 0;

    enum class BodyEnd {
        complete,
        over_limit,  // more than `limit` bytes came; `bytes` holds the first `limit`
        failed,      // the phone went quiet past the idle time-out, took longer than the body's
                     // whole time, or the connection broke
    };
    struct Body {
        std::string bytes;
        BodyEnd end = BodyEnd::complete;
    };
    // Reads the body, stopping once more than `limit` bytes have come.
    virtual Body read_body(std::size_t limit) = 0;

    // The answer; send errors (the phone went away) are ignored.
    virtual void respond(unsigned status, const HeaderList& headers, std::string_view body) = 0;
    // An answer of `size` bytes that `fill` hands over in pieces (it returns how many bytes it
    // put into the buffer, 0 when its source fails); false when the answer was cut short.
    virtual bool respond_stream(unsigned status, const HeaderList& headers, std::uint64_t size,
                                const std::function<std::size_t(char* buffer, std::size_t capacity)>& fill) = 0;

    void respond_json(unsigned status, std::string_view body) { respond(status, kJsonHeaders, body); }
};

}  // namespace vokta::lan_upload
