#include "core/api/transport.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "core/api/url_parts.hpp"

namespace vokta::core::api::transport {
namespace {

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct BodySink {
    std::string* body;
    std::optional<std::size_t> limit;
    bool over_limit = false;
    // Streaming: the body goes to the receiver once this hop is known to be the final answer.
    BodyReceiver* receiver = nullptr;
    CURL* handle = nullptr;
    std::optional<std::string> content_length{};
    bool location = false;  // the answer being received names a Location
    bool decided = false;
    bool redirect = false;  // a redirect's own body is dropped
    bool head_given = false;
    bool stopped = false;
};

// Gives the receiver the head of a final answer; false when it wants no body.
bool give_head(BodySink& sink, long status) {
    sink.head_given = true;
    if (!sink.receiver->head(status, sink.content_length)) {
        sink.stopped = true;
        return false;
    }
    return true;
}

std::size_t stream_body(BodySink& sink, std::string_view piece) {
    if (!sink.decided) {
        sink.decided = true;
        long status = 0;
        curl_easy_getinfo(sink.handle, CURLINFO_RESPONSE_CODE, &status);
        sink.redirect = is_redirect(status) && sink.location;
        if (!sink.redirect && !give_head(sink, status)) {
            return 0;
        }
    }
    if (sink.redirect) {
        return piece.size();
    }
    if (!sink.receiver->piece(piece)) {
        sink.stopped = true;
        return 0;
    }
    return piece.size();
}

// Whether a header line is the named header (the name in lower case, with its colon).
bool is_header(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) != name[i]) return false;
    }
    return true;
}

// Keeps the Content-Length and whether there is a Location of the answer being received; an
// interim answer's are dropped at the next status line. The redirect URL libcurl works out is
// only there once the transfer ends, too late for the body's first piece.
std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        sink->content_length.reset();
        sink->location = false;
        return length;
    }
    sink->location = sink->location || is_header(line, "location:");
    constexpr std::string_view kName = "content-length:";
    if (is_header(line, kName)) {
        std::string_view value = line.substr(kName.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        sink->content_length = std::string(value);
    }
    return length;
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t length = size * count;
    if (sink->receiver != nullptr) {
        return stream_body(*sink, std::string_view(data, length));
    }
    if (sink->limit && sink->body->size() + length > *sink->limit) {
        sink->over_limit = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body->append(data, length);
    return length;
}

// Ends a bulk transfer when no byte has moved either way for the stall limit. libcurl calls
// this at least about once a second, idle or not.
struct StallWatch {
    std::chrono::milliseconds limit;
    const std::atomic<bool>* cancel = nullptr;
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point last_move{};
    bool stalled = false;
};

int watch_progress(void* user, curl_off_t /*down_total*/, curl_off_t down_now, curl_off_t /*up_total*/,
                   curl_off_t up_now) {
    auto* watch = static_cast<StallWatch*>(user);
    if (watch->cancel != nullptr && watch->cancel->load(std::memory_order_acquire)) {
        return 1;  // aborts the transfer
    }
    const auto now = std::chrono::steady_clock::now();
    const curl_off_t moved = down_now + up_now;
    if (moved != watch->moved) {
        watch->moved = moved;
        watch->last_move = now;
        return 0;
    }
    if (now - watch->last_move >= watch->limit) {
        watch->stalled = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

std::string stall_text(std::chrono::milliseconds limit) {
    return "the transfer stalled: nothing moved for " + std::to_string(limit.count()) + " ms";
}

bool append_header(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    (void)list.release();
    list.reset(grown);
    return true;
}

// libcurl drops a header given with an empty value; "Name;" sends it empty.
std::string header_line(const Header& header) {
    return header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
}

bool names_content_type(const std::vector<Header>& headers) {
    constexpr std::string_view kName = "content-type";
    for (const Header& header : headers) {
        if (header.name.size() == kName.size() && is_header(header.name, kName)) {
            return true;
        }
    }
    return false;
}

// libcurl sends a request again, on a fresh connection, when a kept-alive one it reused closes
// before any answer; the service may have acted on the first one (a create, a signed nonce),
// so a hop sends its request once: the second start of the same hop is refused.
struct SendOnce {
    int starts = 0;
    bool refused = false;
};

int send_once(void* data, char* /*conn_primary_ip*/, char* /*conn_local_ip*/, int /*conn_primary_port*/,
              int /*conn_local_port*/) {
    auto* once = static_cast<SendOnce*>(data);
    if (++once->starts > 1) {
        once->refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

struct Hop {
    CURLcode result = CURLE_OK;
    Response response;
    std::string error_text;
    std::optional<std::string> location;
    bool over_limit = false;
    bool stalled = false;
    bool stopped = false;  // by the receiver
};

bool goes_along(const Header& header, bool first_hop, bool same_origin) {
    switch (header.reach) {
        case HeaderReach::every_hop: return true;
        case HeaderReach::same_origin: return same_origin;
        case HeaderReach::first_hop: return first_hop;
    }
    return false;
}

Hop run_hop(HttpAgent& agent, const Request& request, bool first_hop, bool same_origin,
            std::chrono::milliseconds remaining, BodyReceiver* receiver) {
    Hop hop;
    const HttpAgent::Lease lease = agent.lease(request.url);
    CURL* handle = lease.native();
    if (handle == nullptr) {
        hop.result = CURLE_FAILED_INIT;
        hop.error_text = "the HTTP client could not make a request handle";
        return hop;
    }
    HeaderList headers;
    bool built = true;
    for (const Header& header : request.headers) {
        if (goes_along(header, first_hop, same_origin)) {
            built = built && append_header(headers, header_line(header));
        }
    }
    // No "Expect: 100-continue" round trip before a larger body.
    built = built && append_header(headers, "Expect:");
    // A body goes with the content type the caller names or none: libcurl's own form type
    // would misdescribe the bytes (and a presigned address may be signed over its headers).
    if (!request.body.empty() && !names_content_type(request.headers)) {
        built = built && append_header(headers, "Content-Type:");
    }
    if (!built) {
        hop.result = CURLE_OUT_OF_MEMORY;
        hop.error_text = "out of memory building the request headers";
        return hop;
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    BodySink sink{&hop.response.body, receiver == nullptr ? request.body_limit : std::nullopt};
    sink.receiver = receiver;
    sink.handle = handle;
    if (receiver != nullptr) {
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &read_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &sink);
    }
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    StallWatch watch{.limit = agent.settings().stall_limit, .cancel = request.cancel};
    if (request.mode == TransferMode::bulk) {
        watch.last_move = std::chrono::steady_clock::now();
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 0L);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &watch_progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
    } else {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    SendOnce once;
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &send_once);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &once);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (!request.body.empty()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        if (request.method != "POST") {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    hop.result = curl_easy_perform(handle);
    hop.over_limit = sink.over_limit;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &hop.response.status);
    if (char* type = nullptr; curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        hop.response.content_type = type;
    }
    if (char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        hop.location = location;
    }
    hop.stalled = watch.stalled;
    // A final answer without a body still shows its head to the receiver.
    if (receiver != nullptr && !sink.head_given && !sink.stopped && hop.result == CURLE_OK &&
        !(is_redirect(hop.response.status) && sink.location)) {
        give_head(sink, hop.response.status);
    }
    hop.stopped = sink.stopped;
    hop.error_text = hop.stalled               ? stall_text(watch.limit)
                     : once.refused            ? std::string(
                                                     "the connection closed before an answer came; "
                                                     "the request was not sent again")
                     : error_buffer[0] != '\0' ? std::string(error_buffer)
                                               : std::string(curl_easy_strerror(hop.result));
    // The handle goes back to the pool with options that point at this frame's objects; the
    // next lease resets it before use.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, nullptr);
    return hop;
}

bool is_url_char(char c) { return c > ' ' && c != '"' && c != '\'' && c != '<' && c != '>' && c != '`' && c != 0x7f; }

}  // namespace

std::string without_url_queries(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t scheme_end = text.find("://", pos);
        if (scheme_end == std::string_view::npos) {
            break;
        }
        std::size_t end = scheme_end + 3;
        while (end < text.size() && is_url_char(text[end])) {
            ++end;
        }
        const std::string_view url = text.substr(scheme_end, end - scheme_end);
        const std::size_t cut = url.find_first_of("?#");
        out.append(text.substr(pos, scheme_end - pos));
        out.append(url.substr(0, cut));
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

namespace {

// The exchange with its redirects; a receiver takes the final answer's body as it comes.
std::expected<Hop, std::string> exchange(HttpAgent& agent, const Request& first, BodyReceiver* receiver) {
    const bool bulk = first.mode == TransferMode::bulk;
    const auto deadline = std::chrono::steady_clock::now() + agent.settings().request_timeout;
    const std::string first_origin = url_origin(first.url);
    Request request = first;
    for (long redirects = 0;; ++redirects) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                     std::chrono::steady_clock::now());
        if (!bulk && remaining.count() <= 0) {
            return std::unexpected(std::string("the request timed out"));
        }
        const bool same_origin = !first_origin.empty() && url_origin(request.url) == first_origin;
        Hop hop = run_hop(agent, request, redirects == 0, same_origin, remaining, receiver);
        if (hop.result != CURLE_OK && hop.response.status == 0) {
            return std::unexpected(without_url_queries(hop.error_text));
        }
        if (hop.result != CURLE_OK) {
            if (!hop.stopped) {
                hop.response.read_error = hop.over_limit ? "the body is larger than " +
                                                               std::to_string(*request.body_limit) + " bytes"
                                          : hop.stalled  ? hop.error_text
                                          : hop.result == CURLE_OPERATION_TIMEDOUT
                                              ? std::string("timed out reading response")
                                              : without_url_queries(hop.error_text);
            }
            return hop;
        }
        if (!is_redirect(hop.response.status) || !hop.location) {
            return hop;
        }
        if (redirects >= agent.settings().max_redirects) {
            return std::unexpected("more than " + std::to_string(agent.settings().max_redirects) + " redirects");
        }
        if (const auto refusal = url_refusal(*hop.location)) {
            return std::unexpected("redirect to " + without_url_queries(*hop.location) +
                                   " refused: " + std::string(*refusal));
        }
        const long status = hop.response.status;
        const bool to_get = status == 303 || ((status == 301 || status == 302) && request.method == "POST");
        if (to_get) {
            request.method = "GET";
            request.body.clear();
            std::erase_if(request.headers, [](const Header& header) { return header.name == "Content-Type"; });
        }
        request.url = std::move(*hop.location);
    }
}

}  // namespace

std::expected<Response, std::string> perform(HttpAgent& agent, const Request& request) {
    auto hop = exchange(agent, request, nullptr);
    if (!hop) {
        return std::unexpected(std::move(hop.error()));
    }
    return std::move(hop->response);
}

std::expected<StreamOutcome, std::string> perform_streamed(HttpAgent& agent, const Request& request,
                                                           BodyReceiver& receiver) {
    auto hop = exchange(agent, request, &receiver);
    if (!hop) {
        return std::unexpected(std::move(hop.error()));
    }
    return StreamOutcome{
        .status = hop->response.status, .stopped = hop->stopped, .read_error = std::move(hop->response.read_error)};
}

}  // namespace vokta::core::api::transport
