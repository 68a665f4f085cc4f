#include "testing/road/navigation_bar.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vokta::testing::road {
namespace {

// Inside a tab, above and below its label: the current tab's fill reaches these rows.
constexpr unsigned kTop = kTitleBarHeight + 8;
constexpr unsigned kBottom = kTitleBarHeight + kNavigationBarHeight - 8;
// Between two labels lie both paddings (12 px each) and the gap between the tabs; inside one,
// the space between words.
constexpr unsigned kGapBetweenTabs = 14;
constexpr int kDifference = 24;
// Into the padding left of a label, where a fill lies clear of its rounded corners.
constexpr unsigned kIntoPadding = 4;
// The window's own border, not a tab.
constexpr unsigned kEdge = 3;

// A fill is a shade of the bar's colour, a label stands out from it.
constexpr int kFillDifference = 3;

// The focus ring a key leaves around a tab: blue well above its red, which no label's grey or
// the bar's shades have.
bool focus_ring(std::uint32_t c) { return static_cast<int>(c & 0xFF) - static_cast<int>((c >> 16) & 0xFF) > 20; }

bool differs(std::uint32_t a, std::uint32_t b, int by = kDifference) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > by) return true;
    }
    return false;
}

}  // namespace

std::vector<NavigationTab> navigation_tabs(const display::Picture& window) {
    std::vector<NavigationTab> tabs;
    if (window.height <= kBottom || window.width <= 2 * kEdge) return tabs;
    // The bar's own colour, row by row: its right end holds no tab.
    std::vector<std::uint32_t> background(window.height);
    std::vector<bool> marked(window.width, false);
    for (unsigned y = kTop; y < kBottom; ++y) {
        background[y] = window.at(window.width - kEdge, y);
        for (unsigned x = kEdge; x < window.width - kEdge; ++x) {
            if (differs(window.at(x, y), background[y]) && !focus_ring(window.at(x, y))) marked[x] = true;
        }
    }
    const auto close = [&](unsigned left, unsigned right) {
        // A label never reaches the band's top row; a fill does, past its rounded corner, and
        // reaches out past the label by the tab's padding.
        const unsigned inside = left > kIntoPadding ? left - kIntoPadding : left;
        unsigned brightest = 0;
        for (unsigned y = kTop; y < kBottom; ++y) {
            for (unsigned x = left; x <= right; ++x) {
                const std::uint32_t c = window.at(x, y);
                brightest = std::max(brightest, ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
            }
        }
        tabs.push_back({left, right, differs(window.at(inside, kTop), background[kTop], kFillDifference), brightest});
    };
    std::optional<unsigned> start;
    unsigned last = 0;
    for (unsigned x = kEdge; x < window.width - kEdge; ++x) {
        if (!marked[x]) continue;
        if (start && x - last > kGapBetweenTabs) {
            close(*start, last);
            start.reset();
        }
        if (!start) start = x;
        last = x;
    }
    if (start) close(*start, last);
    return tabs;
}

std::optional<std::size_t> filled_tab(const std::vector<NavigationTab>& tabs) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (!tabs[i].filled) continue;
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

}  // namespace vokta::testing::road
