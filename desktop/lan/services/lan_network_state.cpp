#include "desktop/lan/services/lan_network_state.hpp"

#include <algorithm>

#include "desktop/lan/services/lan_network_file.hpp"
#include "desktop/lan/services/lan_network_ranking.hpp"

namespace vokta::lan_network {
namespace {

bool selection_differs(const std::optional<SelectedLanInterface>& current,
                       const std::optional<SelectedLanInterface>& next) {
    if (current.has_value() != next.has_value()) return true;
    if (!current) return false;
    return !equal_ignoring_ascii_case(current->interface_id, next->interface_id) || current->ipv4 != next->ipv4 ||
           current->prefix_length != next->prefix_length || current->profiles != next->profiles;
}

SelectedLanInterface selection_of(const LanCandidate& candidate) {
    return SelectedLanInterface{
        candidate.interface_id, candidate.name, candidate.profiles,     candidate.network_names, 0,
        candidate.address,      candidate.kind, candidate.prefix_length};
}

// The adapters with their networks filed in; no adapters when the query failed, and then the
// network list is not read at all.
std::vector<AdapterInfo> read_machine(const ScanSources& sources) {
    auto adapters = sources.list_adapters ? sources.list_adapters()
                                          : std::expected<std::vector<AdapterInfo>, std::string>(std::unexpected(""));
    if (!adapters) return {};
    if (!sources.read_network_list) return std::move(*adapters);
    const auto networks = sources.read_network_list();
    if (!networks) return std::move(*adapters);
    for (AdapterInfo& adapter : *adapters) {
        if (const auto found = networks->find(adapter_key(adapter.adapter_name)); found != networks->end()) {
            adapter.networks = found->second;
        }
    }
    return std::move(*adapters);
}

}  // namespace

LanSelectionState::LanSelectionState(std::optional<std::filesystem::path> file, std::optional<std::string> persisted_id,
                                     ScanSources sources)
    : file_(std::move(file)), sources_(std::move(sources)), persisted_id_(std::move(persisted_id)) {}

std::shared_ptr<LanSelectionState> load_persisted_selection(std::optional<std::filesystem::path> file,
                                                            ScanSources sources) {
    auto persisted = read_persisted_selection(file);
    return std::make_shared<LanSelectionState>(std::move(file), std::move(persisted), std::move(sources));
}

SelectionView scan_candidates(LanSelectionState& state) {
    // The machine is read before the lock is taken: the network list waits on the COM worker.
    const auto adapters = read_machine(state.sources_);
    const std::scoped_lock lock(state.mutex_);
    auto candidates = build_candidates(adapters);
    if (state.user_selection_ && std::none_of(candidates.begin(), candidates.end(), [&](const LanCandidate& candidate) {
            return equal_ignoring_ascii_case(candidate.interface_id, *state.user_selection_);
        })) {
        state.user_selection_.reset();
    }
    const Ranking ranking = rank_candidates(candidates, state.user_selection_, state.persisted_id_);
    std::optional<SelectedLanInterface> next;
    if (ranking.best) next = selection_of(candidates[*ranking.best]);
    if (selection_differs(state.selected_, next)) state.generation_.fetch_add(1, std::memory_order_acq_rel);
    if (next) next->generation = state.generation_.load(std::memory_order_acquire);
    if (ranking.best) {
        const std::string& id = candidates[*ranking.best].interface_id;
        if (state.persisted_id_ != id) {
            // A failed write is not retried until the pick changes again.
            state.persisted_id_ = id;
            if (state.file_) (void)write_persisted_selection(*state.file_, id);
        }
    }
    state.requires_confirmation_ = ranking.best && !candidates[*ranking.best].physical;
    state.selection_reason_ = ranking.reason;
    state.selected_ = std::move(next);
    state.candidates_ = std::move(candidates);

    SelectionView view;
    view.generation = state.generation_.load(std::memory_order_acquire);
    if (ranking.best) view.selected_interface_id = state.candidates_[*ranking.best].interface_id;
    view.selection_reason = state.selection_reason_;
    view.requires_confirmation = state.requires_confirmation_;
    view.candidates = state.candidates_;
    return view;
}

std::optional<SelectedLanInterface> selected_candidate(const LanSelectionState& state) {
    const std::scoped_lock lock(state.mutex_);
    return state.selected_;
}

std::expected<SelectionView, std::string> select(LanSelectionState& state,
                                                 const std::function<void()>& selection_changed,
                                                 std::string_view interface_id) {
    const std::uint64_t before = state.generation();
    {
        const std::scoped_lock lock(state.mutex_);
        if (std::none_of(state.candidates_.begin(), state.candidates_.end(), [&](const LanCandidate& candidate) {
                return equal_ignoring_ascii_case(candidate.interface_id, interface_id);
            })) {
            return std::unexpected(std::string("unknown_interface"));
        }
        state.user_selection_ = std::string(interface_id);
    }
    SelectionView view = scan_candidates(state);
    if (view.generation != before && selection_changed) selection_changed();
    return view;
}

}  // namespace vokta::lan_network
