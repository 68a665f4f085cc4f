#include "desktop/usb/hid_session/scheduler.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace vokta::hid_session {
namespace {

constexpr std::int64_t mouse_axis_limit = 127;

std::uint32_t add_merged(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - a;
    return b > room ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint16_t down_set(const std::vector<std::uint8_t>& frame) {
    std::uint16_t mask = 0;
    for (std::size_t slot = 0; slot < 10; ++slot) {
        if ((frame[slot * contact_record_size] & 1U) != 0) mask = static_cast<std::uint16_t>(mask | (1U << slot));
    }
    return mask;
}

bool is_six_byte_mouse(const entry::Report& r) {
    return r.kind == mouse_report_kind && r.bytes.size() == pointer_report_size;
}

std::int64_t limit_axis(std::int64_t v) { return std::clamp(v, -mouse_axis_limit, mouse_axis_limit); }

std::uint8_t axis_byte(std::int64_t limited) { return static_cast<std::uint8_t>(static_cast<std::int8_t>(limited)); }

}  // namespace

bool is_touch_move(const Entry& e) {
    const auto* r = std::get_if<entry::Report>(&e);
    return r != nullptr && r->kind == touch_report_kind && r->move_class == MoveClass::move;
}

bool same_contacts(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return false;
    if (a.size() == single_contact_size) return (a[1] & 0x0FU) == (b[1] & 0x0FU) && a[10] == b[10];
    if (a.size() == ten_contact_size) return down_set(a) == down_set(b);
    return false;
}

bool coalesce_into(Entry& older, const Entry& newer) {
    if (auto* o = std::get_if<entry::Motion>(&older)) {
        const auto* n = std::get_if<entry::Motion>(&newer);
        if (n == nullptr || n->buttons != o->buttons) return false;
        std::int64_t dx = 0, dy = 0, wheel = 0, pan = 0;
        if (__builtin_add_overflow(o->dx, n->dx, &dx) || __builtin_add_overflow(o->dy, n->dy, &dy) ||
            __builtin_add_overflow(o->wheel, n->wheel, &wheel) || __builtin_add_overflow(o->pan, n->pan, &pan)) {
            return false;
        }
        o->dx = dx;
        o->dy = dy;
        o->wheel = wheel;
        o->pan = pan;
        o->barrier = o->barrier || n->barrier;
        o->last_seq = n->last_seq;
        o->merged = add_merged(o->merged, n->merged);
        return true;
    }
    auto* o = std::get_if<entry::Report>(&older);
    const auto* n = std::get_if<entry::Report>(&newer);
    if (o == nullptr || n == nullptr) return false;
    const bool moves = is_touch_move(older) && is_touch_move(newer) && same_contacts(o->bytes, n->bytes);
    const bool pointers = is_six_byte_mouse(*o) && is_six_byte_mouse(*n) && o->bytes[0] == n->bytes[0] &&
                          o->bytes[5] == 0;
    if (!moves && !pointers) return false;
    o->bytes = n->bytes;
    o->barrier = o->barrier || n->barrier;
    o->last_seq = n->last_seq;
    o->merged = add_merged(o->merged, n->merged);
    return true;
}

std::string_view verdict_name(GateVerdict verdict) {
    switch (verdict) {
        case GateVerdict::ungated: return "ungated";
        case GateVerdict::move: return "move";
        case GateVerdict::barrier_move: break;
    }
    return "barrier_move";
}

void Scheduler::push_motion(entry::Motion motion) {
    motion.barrier = !(last_buttons_ == motion.buttons && motion.wheel == 0 && motion.pan == 0);
    last_buttons_ = motion.buttons;
    insert(std::move(motion));
}

void Scheduler::push_report(message::Report report) {
    const std::vector<std::uint8_t>& b = report.bytes;
    if (report.kind == mouse_report_kind && b.size() == mouse_report_size) {
        push_motion(entry::Motion{.buttons = b[0],
                                  .dx = static_cast<std::int8_t>(b[1]),
                                  .dy = static_cast<std::int8_t>(b[2]),
                                  .wheel = static_cast<std::int8_t>(b[3]),
                                  .pan = static_cast<std::int8_t>(b[4]),
                                  .first_seq = report.seq,
                                  .last_seq = report.seq,
                                  .enqueued_at = report.enqueued_at});
        return;
    }
    bool barrier = true;
    if (report.kind == mouse_report_kind && b.size() == pointer_report_size) {
        barrier = !(last_buttons_ == b[0] && b[5] == 0);
        last_buttons_ = b[0];
    } else if (report.kind == touch_report_kind) {
        barrier = report.move_class != MoveClass::move;
    }
    insert(entry::Report{.move_class = report.move_class,
                         .barrier = barrier,
                         .kind = report.kind,
                         .first_seq = report.seq,
                         .last_seq = report.seq,
                         .enqueued_at = report.enqueued_at,
                         .bytes = std::move(report.bytes)});
}

void Scheduler::reset_motion() {
    std::deque<Entry> kept;
    for (Entry& e : queue_) {
        if (auto* m = std::get_if<entry::Motion>(&e)) {
            counters_.reset_cancelled_counts = add_saturating(counters_.reset_cancelled_counts,
                                                              add_saturating(magnitude(m->dx), magnitude(m->dy)));
            m->dx = 0;
            m->dy = 0;
            if (!m->barrier && m->wheel == 0 && m->pan == 0) continue;
        } else if (auto* r = std::get_if<entry::Report>(&e); r != nullptr && is_six_byte_mouse(*r) && !r->barrier) {
            ++counters_.reset_cancelled_frames;
            continue;
        }
        kept.push_back(std::move(e));
    }
    queue_.swap(kept);
}

StopTaken Scheduler::push(WorkerMessage message) {
    if (auto* r = std::get_if<message::Report>(&message)) {
        push_report(std::move(*r));
    } else if (auto* m = std::get_if<message::MouseMotion>(&message)) {
        push_motion(entry::Motion{.buttons = m->buttons,
                                  .dx = m->dx,
                                  .dy = m->dy,
                                  .wheel = m->wheel,
                                  .pan = m->pan,
                                  .first_seq = m->seq,
                                  .last_seq = m->seq,
                                  .enqueued_at = m->enqueued_at});
    } else if (auto* reset = std::get_if<message::MouseReset>(&message)) {
        reset_motion();
        push_report(message::Report{mouse_report_kind, MoveClass::other, reset->seq, reset->enqueued_at,
                                    std::move(reset->bytes)});
    } else {
        if (stop_taken_) return {};
        stop_taken_ = true;
        const auto before = queue_.size();
        std::erase_if(queue_, [](const Entry& e) { return is_touch_move(e); });
        const std::uint64_t cancelled = before - queue_.size();
        counters_.stop_cancelled_moves += cancelled;
        queue_.emplace_back(entry::End{});
        return {true, cancelled};
    }
    return {};
}

void Scheduler::insert(Entry e) {
    if (is_touch_move(e)) {
        const auto& bytes = std::get<entry::Report>(e).bytes;
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
            if (!is_touch_move(*it)) break;
            if (same_contacts(std::get<entry::Report>(*it).bytes, bytes) && coalesce_into(*it, e)) {
                ++counters_.moves_replaced;
                return;
            }
        }
        queue_.push_back(std::move(e));
        return;
    }
    if (!queue_.empty() && coalesce_into(queue_.back(), e)) {
        const auto* r = std::get_if<entry::Report>(&e);
        if (r == nullptr || r->kind == mouse_report_kind) ++counters_.mouse_merged;
        return;
    }
    queue_.push_back(std::move(e));
}

bool Scheduler::barrier_behind_front() const {
    for (auto it = std::next(queue_.begin()); it != queue_.end(); ++it) {
        if (std::holds_alternative<entry::End>(*it)) return true;
        if (const auto* r = std::get_if<entry::Report>(&*it); r != nullptr && r->barrier) return true;
        if (const auto* m = std::get_if<entry::Motion>(&*it); m != nullptr && m->barrier) return true;
    }
    return false;
}

Step Scheduler::next(Instant now, const std::optional<hid_transport::MovePace>& pace) {
    if (queue_.empty()) return step::Idle{};
    Entry& front = queue_.front();
    if (std::holds_alternative<entry::End>(front)) return step::End{};

    if (auto* m = std::get_if<entry::Motion>(&front)) {
        entry::Motion motion = std::move(*m);
        queue_.pop_front();
        const std::int64_t x = limit_axis(motion.dx), y = limit_axis(motion.dy);
        const std::int64_t wheel = limit_axis(motion.wheel), pan = limit_axis(motion.pan);
        SendStep out{.kind = mouse_report_kind,
                     .bytes = {motion.buttons, axis_byte(x), axis_byte(y), axis_byte(wheel), axis_byte(pan)},
                     .first_seq = motion.first_seq,
                     .last_seq = motion.last_seq,
                     .split_part = motion.part,
                     .reports = motion.merged,
                     .enqueued_at = motion.enqueued_at};
        if (x != motion.dx || y != motion.dy || wheel != motion.wheel || pan != motion.pan) {
            entry::Motion rest = motion;
            rest.barrier = false;
            rest.part = motion.part + 1;
            rest.dx -= x;
            rest.dy -= y;
            rest.wheel -= wheel;
            rest.pan -= pan;
            rest.enqueued_at = now;
            queue_.emplace_front(std::move(rest));
            ++counters_.split_reports;
        }
        return out;
    }

    auto take = [this](GateVerdict verdict) {
        entry::Report r = std::move(std::get<entry::Report>(queue_.front()));
        queue_.pop_front();
        return SendStep{.kind = r.kind,
                        .bytes = std::move(r.bytes),
                        .move_class = r.move_class,
                        .first_seq = r.first_seq,
                        .last_seq = r.last_seq,
                        .reports = r.merged,
                        .enqueued_at = r.enqueued_at,
                        .verdict = verdict};
    };
    if (!is_touch_move(front)) return take(GateVerdict::ungated);
    if (!pace) return take(GateVerdict::move);

    const rate_gate::Pace wanted{pace->interval, pace->slack};
    if (!gate_) {
        gate_.emplace(wanted);
    } else if (gate_->pace() != wanted) {
        gate_->retune(wanted);
    }
    const auto answer = gate_->poll(now, now);
    if (answer.ready()) return take(GateVerdict::move);
    if (barrier_behind_front()) return take(GateVerdict::barrier_move);
    ++counters_.gate_waits;
    return step::WaitUntil{*answer.wait_until};
}

void Scheduler::note_send(Instant t0, GateVerdict verdict, const std::optional<hid_transport::MovePace>& pace) {
    if (!pace || !gate_) return;
    if (verdict == GateVerdict::move) {
        gate_->next_deadline(t0);
    } else if (verdict == GateVerdict::barrier_move) {
        gate_->mark(t0);
    }
}

}  // namespace vokta::hid_session
