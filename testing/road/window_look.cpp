#include "testing/road/window_look.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "testing/road/navigation_bar.hpp"

namespace vokta::testing::road {
namespace {

struct Rgb {
    int r, g, b;
};
Rgb rgb(std::uint32_t c) {
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}
int sum(Rgb c) { return c.r + c.g + c.b; }

bool near(std::uint32_t a, std::uint32_t b, int by) {
    const Rgb x = rgb(a);
    const Rgb y = rgb(b);
    return std::abs(x.r - y.r) <= by && std::abs(x.g - y.g) <= by && std::abs(x.b - y.b) <= by;
}

struct Box {
    unsigned left = 0;
    unsigned top = 0;
    unsigned right = 0;  // past the last column
    unsigned bottom = 0;  // past the last row
};

std::size_t count(const display::Picture& window, Box box, std::uint32_t colour) {
    std::size_t found = 0;
    for (unsigned y = box.top; y < std::min(box.bottom, window.height); ++y) {
        for (unsigned x = box.left; x < std::min(box.right, window.width); ++x) {
            found += near(window.at(x, y), colour, 20) ? 1 : 0;
        }
    }
    return found;
}

// The title bar's own colour is a shade above 70 (red + green + blue); under the backdrop it
// falls below half of that.
constexpr int kDarkenedTitleBar = 45;
// The editor's grid below its toolbar: the view's padding, the scene list's column, the scene,
// the side panel's column, 10 pixels between them.
constexpr unsigned kViewPadding = 24;
constexpr unsigned kSideColumn = 290;
constexpr unsigned kSceneLeft = kViewPadding + 210 + 10;
constexpr unsigned kBelowToolbar = 160;
Box scene_box(const display::Picture& w) {
    return {kSceneLeft, kBelowToolbar, w.width - kViewPadding - kSideColumn - 10, w.height};
}
Box side_box(const display::Picture& w) {
    return {w.width - kViewPadding - kSideColumn, kBelowToolbar, w.width - kViewPadding, w.height};
}
// The kinds' colours in the editor's styles (tap and pad above; swipe, aiming, free look,
// recoil, macro).
constexpr std::array<std::uint32_t, 7> kKindColours{kTapColour, kPadColour, 0xEC4899, 0xEF4444,
                                                    0xF59E0B,   0xA855F7,   0x14B8A6};
// A scene "without markers" may still hold a few pixels of antialiased text in a close shade.
constexpr std::size_t kStrayPixels = 10;

// The danger colour of an outlined button, enabled or not.
bool danger_red(Rgb c) { return c.r > 90 && c.r > 2 * c.g && c.r > 2 * c.b; }
// A button's border is at least this tall; no letter is.
constexpr unsigned kButtonBorder = 18;
// A label in the interface's brightest ink; a disabled button's label is dimmed below this.
constexpr int kEnabledLabel = 500;

// The interface's error colour as its text shows it (a disabled danger button's dim border is
// not in it).
bool error_ink(Rgb c) { return c.r > 180 && c.r - c.g > 90 && c.r - c.b > 90; }

// The dialog's own surface colour, which nothing under the backdrop keeps.
constexpr std::uint32_t kDialogSurface = 0x181A1F;
std::optional<Box> dialog_box(const display::Picture& w) {
    std::optional<Box> box;
    for (unsigned y = kTitleBarHeight; y < w.height; ++y) {
        for (unsigned x = 0; x < w.width; ++x) {
            if (!near(w.at(x, y), kDialogSurface, 2)) continue;
            if (!box) box = Box{x, y, x + 1, y + 1};
            box->left = std::min(box->left, x);
            box->right = std::max(box->right, x + 1);
            box->bottom = y + 1;
        }
    }
    return box;
}

}  // namespace

bool one_colour(const display::Picture& window) {
    for (unsigned y = 0; y < window.height; ++y) {
        for (unsigned x = 0; x < window.width; ++x) {
            if (window.at(x, y) != window.at(0, 0)) return false;
        }
    }
    return true;
}

bool dialog_open(const display::Picture& window) {
    if (window.height <= kTitleBarHeight || window.width < 64) return false;
    unsigned dark = 0;
    unsigned looked = 0;
    for (unsigned x = 8; x + 8 < window.width; x += 16, ++looked) {
        dark += sum(rgb(window.at(x, 3))) < kDarkenedTitleBar ? 1 : 0;
    }
    return dark * 4 > looked * 3;
}

std::optional<std::size_t> current_tab(const display::Picture& window) { return filled_tab(navigation_tabs(window)); }

std::size_t tab_count(const display::Picture& window) { return navigation_tabs(window).size(); }

bool labels_moved(const display::Picture& before, const display::Picture& now) {
    const auto a = navigation_tabs(before);
    const auto b = navigation_tabs(now);
    return !std::ranges::equal(a, b, [](const NavigationTab& x, const NavigationTab& y) {
        return x.left == y.left && x.right == y.right;
    });
}

bool editor_shown(const display::Picture& window) {
    if (dialog_open(window)) return false;
    const auto tabs = navigation_tabs(window);
    return !filled_tab(tabs) &&
           std::ranges::any_of(tabs, [&](const NavigationTab& tab) { return tab.left > window.width / 2; });
}

std::size_t on_scene(const display::Picture& window, std::uint32_t colour) {
    return count(window, scene_box(window), colour);
}

std::size_t on_side_panel(const display::Picture& window, std::uint32_t colour) {
    return count(window, side_box(window), colour);
}

bool scene_empty(const display::Picture& window) {
    return std::ranges::all_of(kKindColours, [&](std::uint32_t c) { return on_scene(window, c) < kStrayPixels; });
}

bool play_enabled(const display::Picture& window) {
    if (dialog_open(window)) return false;
    const unsigned top = kTitleBarHeight + kNavigationBarHeight;
    const unsigned bottom = window.height / 2;
    for (unsigned x = kViewPadding; x < std::min(window.width, 480U); ++x) {
        unsigned run = 0;
        for (unsigned y = top; y < bottom; ++y) {
            run = danger_red(rgb(window.at(x, y))) ? run + 1 : 0;
            if (run < kButtonBorder) continue;
            // Stop's left border, from `y - run + 1` down: Play's label lies left of it.
            int brightest = 0;
            for (unsigned ly = y + 1 - run; ly <= y; ++ly) {
                for (unsigned lx = kViewPadding; lx + 4 < x; ++lx)
                    brightest = std::max(brightest, sum(rgb(window.at(lx, ly))));
            }
            return brightest > kEnabledLabel;
        }
    }
    return false;
}

bool signed_in_account(const display::Picture& window) {
    if (!dialog_open(window)) return false;
    std::size_t red = 0;
    for (unsigned y = window.height / 4; y < window.height * 3 / 4; ++y) {
        for (unsigned x = window.width / 4; x < window.width * 3 / 4; ++x) {
            const Rgb c = rgb(window.at(x, y));
            red += c.r > 200 && c.r > c.g + 100 && c.r > c.b + 100 ? 1 : 0;
        }
    }
    // The button's outline and label: more than any dimmed notice under the backdrop can give.
    return red >= 60;
}

bool dialog_changed(const display::Picture& before, const display::Picture& now) {
    if (before.width != now.width || before.height != now.height) return true;
    const auto box = dialog_box(now);
    if (!box) return false;
    for (unsigned y = box->top; y < box->bottom; ++y) {
        for (unsigned x = box->left; x < box->right; ++x) {
            if (before.at(x, y) != now.at(x, y)) return true;
        }
    }
    return false;
}

std::vector<unsigned> dialog_error_lines(const display::Picture& window) {
    std::vector<unsigned> lines;
    const auto box = dialog_open(window) ? dialog_box(window) : std::nullopt;
    if (!box) return lines;
    bool in_line = false;
    for (unsigned y = box->top; y < box->bottom; ++y) {
        std::optional<unsigned> first;
        unsigned last = 0;
        for (unsigned x = box->left; x < box->right; ++x) {
            if (!error_ink(rgb(window.at(x, y)))) continue;
            if (!first) first = x;
            last = x;
        }
        // A row without the colour ends a line.
        if (!first) {
            in_line = false;
            continue;
        }
        if (!in_line) lines.push_back(0);
        in_line = true;
        lines.back() = std::max(lines.back(), last - *first + 1);
    }
    return lines;
}

}  // namespace vokta::testing::road
