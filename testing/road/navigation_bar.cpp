#include "testing/road/navigation_bar.hpp"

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
// The window's own border, not a tab.
constexpr unsigned kEdge = 3;

bool differs(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > kDifference) return true;
    }
    return false;
}

}  // namespace

std::vector<unsigned> navigation_tabs(const display::Picture& window) {
    std::vector<unsigned> middles;
    if (window.height <= kBottom || window.width <= 2 * kEdge) return middles;
    // The bar's own colour: its right end holds no tab.
    std::vector<bool> marked(window.width, false);
    for (unsigned y = kTop; y < kBottom; ++y) {
        const std::uint32_t background = window.at(window.width - kEdge, y);
        for (unsigned x = kEdge; x < window.width - kEdge; ++x) {
            if (differs(window.at(x, y), background)) marked[x] = true;
        }
    }
    std::optional<unsigned> start;
    unsigned last = 0;
    for (unsigned x = 0; x < window.width; ++x) {
        if (!marked[x]) continue;
        if (start && x - last > kGapBetweenTabs) {
            middles.push_back((*start + last) / 2);
            start.reset();
        }
        if (!start) start = x;
        last = x;
    }
    if (start) middles.push_back((*start + last) / 2);
    return middles;
}

}  // namespace vokta::testing::road
