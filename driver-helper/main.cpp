#include "driver-helper/helper_entry.hpp"

int main(int argc, char** argv) { return vokta::driver_helper::helper_main(argc, argv); }
