#pragma once
// umockdev redirects /sys and /dev only in processes that run under its preload library, and a
// test bed delivers uevents only to such processes. A test program calls this first thing: it
// re-runs the program under the library once (an environment marker stops the loop), keeping a
// sanitizer runtime first in the preload list.
namespace vokta::testing::emulated_phone {

void run_under_umockdev(char** argv);

}  // namespace vokta::testing::emulated_phone
