#pragma once
// Keys for a widget that is focused before it is realised. GTK hands a window's keys on to its
// focus widget, and its file chooser focuses the location entry (Ctrl+L, or the first typed
// character) a frame before the revealer around it is shown: keys typed in that moment reach a
// widget without a window, and GTK drops each with "gtk_widget_event: assertion
// 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed". Realising the focus widget first lets
// the keys land in the entry.
namespace vokta::platform::window_shell::gtk {

// For every window of the process, from now on; once is enough.
void realize_focus_before_keys();

}  // namespace vokta::platform::window_shell::gtk
