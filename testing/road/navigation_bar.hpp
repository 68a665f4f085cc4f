#pragma once
// Where the main window's navigation tabs are, found on a picture of the window: the page
// offers nothing else a program outside it could ask. The tabs sit in one row below the title
// bar; their labels (with the current tab's fill) stand apart by the tabs' padding, wider than
// any gap inside a label.
#include <vector>

#include "testing/display/screenshot.hpp"

namespace vokta::testing::road {

// The title bar's and the navigation bar's height, in pixels at scale 1.
inline constexpr unsigned kTitleBarHeight = 38;
inline constexpr unsigned kNavigationBarHeight = 38;
// The row a click on a tab lands on.
inline constexpr unsigned kNavigationRow = kTitleBarHeight + kNavigationBarHeight / 2;

// The x of each tab's middle, left to right.
std::vector<unsigned> navigation_tabs(const display::Picture& window);

}  // namespace vokta::testing::road
