// The stream's admission on its own thread: an asynchronous accept that is taken up only while
// no writer streams, the places of the connections waiting for their token, and the queue of
// those that presented it while another wrote.
#include "desktop/usb/hid_stream/stream_admission.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "desktop/usb/hid_stream/stream_access.hpp"

namespace vokta::hid_stream {
namespace {

using admission_tcp = boost::asio::ip::tcp;
using ConnectionQueue = std::deque<std::shared_ptr<StreamConnection>>;
using Owner = std::optional<std::uint32_t>;

// Removes `connection` from `queue`; null when it was not there.
std::shared_ptr<StreamConnection> take_connection(ConnectionQueue& queue, const StreamConnection& connection) {
    const auto found = std::ranges::find(queue, &connection, &std::shared_ptr<StreamConnection>::get);
    if (found == queue.end()) return nullptr;
    auto taken = std::move(*found);
    queue.erase(found);
    return taken;
}

class Admission final : public ConnectionOwner {
public:
    Admission(const ConnectionContext& context, admission_tcp::acceptor& acceptor)
        : context_(context), acceptor_(acceptor) {}
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;
    ~Admission() = default;

    void run(boost::asio::io_context& io) {
        arm_accept();
        io.restart();
        io.run();
    }

    void token_accepted(StreamConnection& connection) override {
        auto accepted = leave_waiting(connection);
        if (!accepted) return;
        if (writer_) {
            VOKTA_LOG_INFO(log_target, "hid stream writer queued", {"peer", accepted->peer()});
            queued_writers_.push_back(std::move(accepted));
            return;
        }
        become_writer(std::move(accepted));
    }

    void connection_ended(StreamConnection& connection) override {
        if (writer_.get() == &connection) {
            writer_.reset();
            if (!queued_writers_.empty()) {
                auto next = std::move(queued_writers_.front());
                queued_writers_.pop_front();
                become_writer(std::move(next));
            } else {
                arm_accept();
            }
            return;
        }
        if (!leave_waiting(connection)) (void)take_connection(queued_writers_, connection);
    }

private:
    [[nodiscard]] bool stopping() const { return context_.stop.load(std::memory_order_acquire); }

    void arm_accept() {
        if (accepting_ || closed_ || writer_ || stopping()) return;
        accepting_ = true;
        acceptor_.async_accept(peer_, [this](boost::system::error_code error, admission_tcp::socket socket) {
            on_accept(error, std::move(socket));
        });
    }

    // A writer has the stream to itself: whoever comes next waits in the listener's backlog.
    void become_writer(std::shared_ptr<StreamConnection> connection) {
        writer_ = std::move(connection);
        if (accepting_) {
            boost::system::error_code ignored;
            acceptor_.cancel(ignored);
        }
        writer_->begin_writing();
    }

    void on_accept(const boost::system::error_code& error, admission_tcp::socket socket) {
        accepting_ = false;
        boost::system::error_code ignored;
        if (error == boost::asio::error::operation_aborted && !closed_) {
            // Cancelled for a writer; taken up again once it ends.
        } else if (error) {
            if (!stopping()) VOKTA_LOG_WARN(log_target, "hid stream accept failed", {"e", error.message()});
            return shut_down();
        } else if (stopping()) {
            socket.close(ignored);
            return shut_down();
        } else {
            admit(std::move(socket));
        }
        arm_accept();
    }

    void admit(admission_tcp::socket socket) {
        const std::string address = peer_.address().to_string();
        boost::system::error_code ignored;
        if (!served_peer(address)) {
            VOKTA_LOG_WARN(log_target, "hid stream rejected non-local peer", {"addr", address});
            socket.close(ignored);
            return;
        }
        const Owner owner = context_.peer_owner ? context_.peer_owner(platform::NativeHandle{socket.native_handle()})
                                                : std::nullopt;
        if (waiting_.size() >= waiting_connection_limit) drop_waiting(oldest_of_largest_share());
        waiting_.push_back(serve_stream_connection(context_, *this, std::move(socket)));
        owners_[waiting_.back().get()] = owner;
    }

    // The longest-waiting connection of the owner that holds the most places.
    std::shared_ptr<StreamConnection> oldest_of_largest_share() const {
        std::map<Owner, std::size_t> shares;
        for (const auto& connection : waiting_) ++shares[owner_of(*connection)];
        const auto largest = std::ranges::max_element(shares, {}, &std::pair<const Owner, std::size_t>::second)->first;
        return *std::ranges::find_if(waiting_, [&](const auto& c) { return owner_of(*c) == largest; });
    }

    [[nodiscard]] Owner owner_of(const StreamConnection& connection) const {
        const auto found = owners_.find(&connection);
        return found == owners_.end() ? std::nullopt : found->second;
    }

    // Closes a waiting connection; at most one line per interval tells of it.
    void drop_waiting(const std::shared_ptr<StreamConnection>& connection) {
        const auto now = context_.clock.now();
        if (!next_drop_log_ || now >= *next_drop_log_) {
            VOKTA_LOG_WARN(log_target, "hid stream dropped waiting connection", {"peer", connection->peer()},
                           {"unlogged", unlogged_drops_});
            next_drop_log_ = now + dropped_log_interval;
            unlogged_drops_ = 0;
        } else {
            ++unlogged_drops_;
        }
        connection->close_now();
    }

    // Forgets a connection that leaves the waiting places.
    std::shared_ptr<StreamConnection> leave_waiting(const StreamConnection& connection) {
        owners_.erase(&connection);
        return take_connection(waiting_, connection);
    }

    // The listener is done with: every connection still open ends with it.
    void shut_down() {
        closed_ = true;
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        owners_.clear();
        ConnectionQueue open = std::exchange(waiting_, {});
        for (auto& queued : std::exchange(queued_writers_, {})) open.push_back(std::move(queued));
        if (writer_) open.push_back(writer_);
        for (const auto& connection : open) connection->close_now();
    }

    const ConnectionContext& context_;
    admission_tcp::acceptor& acceptor_;
    admission_tcp::endpoint peer_;
    // In order of arrival, so the front has waited longest.
    ConnectionQueue waiting_;
    // The owner of each waiting connection's other end.
    std::map<const StreamConnection*, Owner> owners_;
    std::optional<std::chrono::steady_clock::time_point> next_drop_log_;
    std::uint64_t unlogged_drops_ = 0;
    // Those that presented the token while a writer streamed; they came from `waiting_` while
    // accepts were paused, so its places bound them too.
    ConnectionQueue queued_writers_;
    std::shared_ptr<StreamConnection> writer_;
    bool accepting_ = false;
    bool closed_ = false;
};

}  // namespace

void serve_stream_listener(const ConnectionContext& context, boost::asio::io_context& io,
                           admission_tcp::acceptor& acceptor) {
    Admission admission(context, acceptor);
    admission.run(io);
}

}  // namespace vokta::hid_stream
