#pragma once
// The LAN interface the desktop advertises to phones: the candidates of the last scan, the pick
// with the reason for it, the user's choice and the id remembered in the selection file, and a
// generation that grows whenever the pick changes, so tokens and pairings made for an older
// network can be dropped. One per process, managed by the application.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/lan/services/lan_network_types.hpp"

namespace vokta::lan_network {

// Where a scan reads the machine: its adapters, and the network list (which runs on the COM
// worker). A failure of either is not reported; the scan goes on without it.
struct ScanSources {
    std::function<std::expected<std::vector<AdapterInfo>, std::string>()> list_adapters;
    std::function<std::expected<NetworkList, std::string>()> read_network_list;
};

class LanSelectionState {
public:
    LanSelectionState(std::optional<std::filesystem::path> file, std::optional<std::string> persisted_id,
                      ScanSources sources);

    // Read without the lock; only grows, and only under it.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

private:
    friend SelectionView scan_candidates(LanSelectionState& state);
    friend std::optional<SelectedLanInterface> selected_candidate(const LanSelectionState& state);
    friend std::expected<SelectionView, std::string> select(LanSelectionState& state,
                                                            const std::function<void()>& selection_changed,
                                                            std::string_view interface_id);

    const std::optional<std::filesystem::path> file_;
    const ScanSources sources_;
    mutable std::mutex mutex_;  // guards the members below; never held while a source runs
    std::vector<LanCandidate> candidates_;
    std::optional<std::string> user_selection_;
    std::optional<std::string> persisted_id_;
    std::optional<SelectedLanInterface> selected_;
    bool requires_confirmation_ = false;
    LanSelectionReason selection_reason_ = LanSelectionReason::None;
    std::atomic<std::uint64_t> generation_{1};
};

// A state with nothing scanned yet, generation 1, and the id the selection file holds.
std::shared_ptr<LanSelectionState> load_persisted_selection(std::optional<std::filesystem::path> file,
                                                            ScanSources sources);

// Rescans, picks again and returns the view.
SelectionView scan_candidates(LanSelectionState& state);

// The current pick, without a rescan.
std::optional<SelectedLanInterface> selected_candidate(const LanSelectionState& state);

// Takes the user's choice (an id of the last scan, in any letter case), rescans and, when that
// changed the generation, calls `selection_changed` with no lock held; "unknown_interface" for an
// id the last scan did not list.
std::expected<SelectionView, std::string> select(LanSelectionState& state,
                                                 const std::function<void()>& selection_changed,
                                                 std::string_view interface_id);

}  // namespace vokta::lan_network
