#pragma once
// The tests of the capture modules wait through the tree's one helper.
#include "testing/eventually.hpp"

namespace vokta::native_input::testing {

using vokta::testing::eventually;

}  // namespace vokta::native_input::testing
