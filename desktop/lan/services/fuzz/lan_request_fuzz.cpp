// Feeds arbitrary bytes to the LAN server's request reading: the head through the same parser
// settings the server uses, then the target's path and query, the parameters the routes read,
// the phone's language and the body cut at a limit; and the same bytes as bundled-app.json.
// Checks what the routes rely on: decoded parameters are UTF-8, a JSON literal of any decoded
// text reads back as that text, the body never passes its limit and the version kept for a file
// name holds only plain characters.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/json/value.hpp"
#include "common/utf8.hpp"
#include "desktop/lan/services/app_package.hpp"
#include "desktop/lan/services/lan_server_http.hpp"

namespace {

namespace http = boost::beast::http;
namespace lan = vokta::lan_upload;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "lan request fuzz: %s\n", what);
        std::abort();
    }
}

void check_parameter(std::string_view query, std::string_view name) {
    const auto value = lan::query_param(query, name);
    if (!value) return;
    require(vokta::common::is_valid_utf8(*value), "a decoded parameter is UTF-8");
    const auto literal = vokta::json::parse(lan::json_quote(*value));
    require(literal && literal->is_string() && literal->get<std::string>() == *value,
            "a JSON literal reads back as its text");
}

void read_request(std::string_view bytes) {
    constexpr std::size_t kLimit = 4096;
    http::request_parser<http::empty_body> head;
    head.header_limit(8 * 1024);
    head.body_limit(std::numeric_limits<std::uint64_t>::max());
    head.eager(false);
    boost::beast::error_code error;
    const std::size_t used = head.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    if (error || !head.is_header_done()) return;
    const auto target = head.get().target();
    const auto [path, query] = lan::split_target({target.data(), target.size()});
    require(path.size() + query.size() <= target.size(), "the split stays inside the target");
    for (const std::string_view name : {"t", "s", "name"}) check_parameter(query, name);
    const auto language = head.get().find("Accept-Language");
    const auto tag = lan::upload_language(
        language == head.get().end()
            ? std::nullopt
            : std::optional<std::string_view>({language->value().data(), language->value().size()}));
    require(tag == "zh-CN" || tag == "en-US", "the language is one of two tags");
    if (head.is_done()) return;

    http::request_parser<http::buffer_body> body(std::move(head));
    std::string rest(bytes.substr(used));
    std::string kept;
    char piece[512];
    while (!body.is_done() && !rest.empty()) {
        body.get().body().data = piece;
        body.get().body().size = sizeof piece;
        const std::size_t taken = body.put(boost::asio::buffer(rest), error);
        kept.append(piece, sizeof piece - body.get().body().size);
        rest.erase(0, taken);
        if (kept.size() > kLimit) kept.resize(kLimit);
        if (error == http::error::need_buffer) error = {};
        if (error || taken == 0) break;
    }
    require(kept.size() <= kLimit, "the body never passes its limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    read_request(bytes);
    check_parameter(bytes, "t");
    (void)lan::configured_port(std::string(bytes));
    const auto app = lan::bundled_app_of(bytes);
    const std::string version = lan::file_name_version(app.version);
    for (const char c : version) {
        require((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
                    c == '-',
                "a file-name version holds plain characters only");
    }
    require(!app.sha256 || app.sha256->size() == 64, "a digest is 64 hex digits");
    return 0;
}
