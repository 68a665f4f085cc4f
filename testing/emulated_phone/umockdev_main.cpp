// The main of test programs that talk to the emulated bus.
#include <gtest/gtest.h>

#include "testing/emulated_phone/umockdev_preload.hpp"

int main(int argc, char** argv) {
    vokta::testing::emulated_phone::run_under_umockdev(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
