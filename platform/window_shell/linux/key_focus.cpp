#include "platform/window_shell/linux/key_focus.hpp"

#include <gtk/gtk.h>

namespace vokta::platform::window_shell::gtk {
namespace {

// Runs as a window's key event is emitted, before the window passes the key to its focus widget.
gboolean realize_focus_of_window(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    auto* target = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
    if (GTK_IS_WINDOW(target) && gtk_widget_get_realized(target)) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(target));
        if (focus != nullptr && gtk_widget_get_visible(focus) && !gtk_widget_get_realized(focus)) {
            gtk_widget_realize(focus);
        }
    }
    return TRUE;  // stays installed
}

}  // namespace

void realize_focus_before_keys() {
    static const bool installed = [] {
        for (const char* signal : {"key-press-event", "key-release-event"}) {
            g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, &realize_focus_of_window, nullptr,
                                       nullptr);
        }
        return true;
    }();
    (void)installed;
}

}  // namespace vokta::platform::window_shell::gtk
