// Sanitizer builds only: LeakSanitizer reads these patterns at exit. GTK, WebKit and the font
// stack keep caches and type data for the life of the process and never free them.
// Weak: every library that links the window shell carries a copy, and one program may link several.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions();

extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libjavascriptcoregtk\n"
           "leak:libwebkit2gtk\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango\n"
           "leak:libcairo\n"
           "leak:libharfbuzz\n"
           "leak:libX11.so\n"
           "leak:libgdk_pixbuf\n"
           "leak:libatk\n"
           // GLib's own initialisers allocate once per process; the file chooser's modules
           // show them as lost.
           "leak:libglib-2.0.so\n";
}
