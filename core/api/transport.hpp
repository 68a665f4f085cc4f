#pragma once
// One HTTP exchange on the agent, redirects included: followed here rather than by libcurl so
// that every hop is held to the https rule and a hop to another origin loses the headers that
// carry the session (its token and its signature).
#include <atomic>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/http_agent.hpp"

namespace vokta::core::api::transport {

// How far along a redirect chain a header goes.
enum class HeaderReach {
    every_hop,
    same_origin,  // the session: never to an origin other than the first request's
    first_hop,    // the signature: it covers the first request's path alone
};

struct Header {
    std::string name;
    std::string value;
    HeaderReach reach = HeaderReach::every_hop;
};

// How long an exchange may take. An API call is held to the agent's whole-request limit; a bulk
// transfer (a large body up or down, on a line of any speed) is held only to the connect
// time-out and the agent's stall limit, so a slow but steady line never fails by design.
enum class TransferMode {
    api,
    bulk,
};

struct Request {
    std::string method{};
    std::string url{};
    std::vector<Header> headers{};  // sent in this order
    std::string body{};             // empty: no body
    std::optional<std::size_t> body_limit{};  // the most body bytes read; none: no limit
    TransferMode mode = TransferMode::api;
    // A bulk transfer ends within about a second once this is set (shut-down of its owner).
    const std::atomic<bool>* cancel = nullptr;
};

struct Response {
    long status = 0;
    std::optional<std::string> content_type{};
    std::string body{};
    // Set when the answer's head arrived but its body could not be read (time-out, over the
    // limit, a broken connection); `body` is then incomplete.
    std::optional<std::string> read_error{};
};

// The response, or the description of a failure before any usable response arrived.
std::expected<Response, std::string> perform(HttpAgent& agent, const Request& request);

// Takes a streamed answer as it arrives: the final answer's head once (redirects are followed
// before it and never reach the receiver), then its body piece by piece. Returning false from
// either ends the transfer at once. Called on the thread that performs the exchange.
class BodyReceiver {
public:
    virtual ~BodyReceiver() = default;
    // The status and the Content-Length header as sent (none when absent).
    virtual bool head(long status, const std::optional<std::string>& content_length) = 0;
    virtual bool piece(std::string_view bytes) = 0;
};

struct StreamOutcome {
    long status = 0;
    bool stopped = false;  // the receiver ended the transfer
    // Set when the head arrived but the body could not be read to its end.
    std::optional<std::string> read_error{};
};

// perform, with the body handed to `receiver` instead of kept (`body_limit` is not applied).
std::expected<StreamOutcome, std::string> perform_streamed(HttpAgent& agent, const Request& request,
                                                           BodyReceiver& receiver);

// The text with the query (and fragment) of every URL inside it removed: failure texts reach
// logs and the web app, and a query may carry what only the service should see.
std::string without_url_queries(std::string_view text);

}  // namespace vokta::core::api::transport
