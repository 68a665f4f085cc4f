#pragma once
// Where the main window's navigation tabs are, and which is current, found on a picture of the
// window: the page offers nothing else a program outside it could ask. The tabs sit in one row
// below the title bar; their labels stand apart by the tabs' padding, wider than any gap inside a
// label; the current tab is filled (a shade of the bar's colour, reaching past its label by the
// tab's padding), and the one under the pointer has a brighter label. A focus ring around a tab
// (left by its access key) is not part of it.
#include <optional>
#include <vector>

#include "testing/display/screenshot.hpp"

namespace vokta::testing::road {

// The title bar's and the navigation bar's height, in pixels at scale 1.
inline constexpr unsigned kTitleBarHeight = 38;
inline constexpr unsigned kNavigationBarHeight = 38;
// The row a click on a tab lands on.
inline constexpr unsigned kNavigationRow = kTitleBarHeight + kNavigationBarHeight / 2;

struct NavigationTab {
    unsigned left = 0;
    unsigned right = 0;
    bool filled = false;
    unsigned brightest = 0;  // the largest red + green + blue inside it
    unsigned middle() const { return (left + right) / 2; }
};

// The tabs, left to right.
std::vector<NavigationTab> navigation_tabs(const display::Picture& window);

// The one filled tab; none when none or several are.
std::optional<std::size_t> filled_tab(const std::vector<NavigationTab>& tabs);

}  // namespace vokta::testing::road
