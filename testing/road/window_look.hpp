#pragma once
// What a picture of the main window shows, for steps that wait for their own effect rather than
// for any change: an open dialog, the current tab, the editor and its markers, the Play button's
// state, the signed-in account. The page offers nothing else a program outside it could ask; the
// colours and columns are the web app's own (its styles and the editor's grid).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "testing/display/screenshot.hpp"

namespace vokta::testing::road {

// Every pixel the same colour: a window mapped but not yet drawn.
bool one_colour(const display::Picture& window);

// A dialog's backdrop darkens the whole window, its title bar included.
bool dialog_open(const display::Picture& window);

// The filled navigation tab (0: Home); none while the editor or a view without a tab is shown.
std::optional<std::size_t> current_tab(const display::Picture& window);
// The navigation bar's tabs, Diagnostics among them once it is unlocked.
std::size_t tab_count(const display::Picture& window);
// The navigation labels stand elsewhere: the interface speaks another language.
bool labels_moved(const display::Picture& before, const display::Picture& now);

// The profile editor, with no dialog over it: no tab is current and the bar carries the chip
// naming the edited profile at its right end.
bool editor_shown(const display::Picture& window);

// The marker colours of a tap and a direction pad.
inline constexpr std::uint32_t kTapColour = 0x10B981;
inline constexpr std::uint32_t kPadColour = 0x3B82F6;
// Pixels of a marker colour on the editor's scene, and on its side panel (a mapping's panel has
// a border in its kind's colour).
std::size_t on_scene(const display::Picture& window, std::uint32_t colour);
std::size_t on_side_panel(const display::Picture& window, std::uint32_t colour);
// Nothing drawn on the scene in any marker colour.
bool scene_empty(const display::Picture& window);

// Home's Play panel offers Play: its Play button (the one left of the danger-red Stop) is enabled.
bool play_enabled(const display::Picture& window);

// The account dialog of a signed-in user: a dialog with the danger-red Sign out button.
bool signed_in_account(const display::Picture& window);

// The pictures differ inside the box of the open dialog (the part the backdrop does not darken).
bool dialog_changed(const display::Picture& before, const display::Picture& now);

// The lines of text in the interface's error colour inside the box of the open dialog, top to
// bottom: for each, its widest row from the first to the last pixel of that colour. None while no
// dialog is open.
std::vector<unsigned> dialog_error_lines(const display::Picture& window);

}  // namespace vokta::testing::road
