#include "platform/window_shell/linux/window_move.hpp"

#include <gtk/gtk.h>

#include <cmath>

namespace vokta::platform::window_shell::gtk {
namespace {

constexpr const char* kPressKey = "vokta-held-press";

// The view's latest primary press, owned by the view.
struct HeldPress {
    GdkEvent* press = nullptr;
    bool held = false;

    ~HeldPress() {
        if (press != nullptr) {
            gdk_event_free(press);
        }
    }
};

HeldPress* held_press_of(GtkWidget* view) {
    return static_cast<HeldPress*>(g_object_get_data(G_OBJECT(view), kPressKey));
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button == GDK_BUTTON_PRIMARY) {
        auto* state = static_cast<HeldPress*>(data);
        if (state->press != nullptr) {
            gdk_event_free(state->press);
        }
        state->press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
        state->held = true;
    }
    return GDK_EVENT_PROPAGATE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button == GDK_BUTTON_PRIMARY) {
        static_cast<HeldPress*>(data)->held = false;
    }
    return GDK_EVENT_PROPAGATE;
}

}  // namespace

void track_presses(GtkWidget* view) {
    auto* state = new HeldPress;
    g_object_set_data_full(G_OBJECT(view), kPressKey, state,
                           [](gpointer data) { delete static_cast<HeldPress*>(data); });
    // Ahead of the view's own handlers, which hand the press on to the page.
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), state);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), state);
}

bool begin_move_from_press(GtkWidget* view) {
    HeldPress* state = held_press_of(view);
    GdkWindow* surface = gtk_widget_get_window(gtk_widget_get_toplevel(view));
    if (state == nullptr || state->press == nullptr || !state->held || surface == nullptr) {
        return false;
    }
    const GdkEventButton& press = state->press->button;
    GdkDevice* pointer = gdk_event_get_device(state->press);
    if (pointer == nullptr) {
        return false;
    }
    // The release may still wait behind the page's request, or have gone to an earlier move that
    // it ended; the server knows whether the button is down.
    GdkModifierType buttons{};
    gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &buttons);
    if ((buttons & GDK_BUTTON1_MASK) == 0) {
        state->held = false;
        return false;
    }
    gdk_window_begin_move_drag_for_device(surface, pointer, static_cast<gint>(press.button),
                                          static_cast<gint>(std::lround(press.x_root)),
                                          static_cast<gint>(std::lround(press.y_root)), press.time);
    return true;
}

}  // namespace vokta::platform::window_shell::gtk
