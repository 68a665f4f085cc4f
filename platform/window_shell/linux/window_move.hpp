#pragma once
// Window moves that a page starts from a press on its drag region. The page asks only after its
// own mousedown has run, by which time the button may be up again; a move begun then has no
// release left to end it and drags the window after the bare pointer. So the move starts from
// the press itself (its device, position and time) and only while that press is still held.
typedef struct _GtkWidget GtkWidget;

namespace vokta::platform::window_shell::gtk {

// From now on `view` remembers its latest primary-button press and whether it is still held.
void track_presses(GtkWidget* view);

// Moves the window of `view` with the pointer from its held press until the release; false, and
// nothing moves, when no press is held any more.
bool begin_move_from_press(GtkWidget* view);

}  // namespace vokta::platform::window_shell::gtk
