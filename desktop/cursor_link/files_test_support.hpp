#pragma once
// A scratch application data folder with the user's data protection over an in-memory
// credential store, for the tests of the cursor link's files.
#include <memory>

#include "desktop/cursor_link/app_files.hpp"
#include "platform/credentials/fake_credential_store.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::cursor_link::testing {

struct TestFiles {
    vokta::testing::ScratchFolder scratch;
    std::shared_ptr<platform::credentials::FakeCredentialStore> keys =
        std::make_shared<platform::credentials::FakeCredentialStore>();
    AppFiles files{scratch.path() / "com.merzo.vokta",
                   platform::data_protection::user_data_protection(keys, platform::system_random(), "com.merzo.vokta"),
                   &platform::system_random()};
};

}  // namespace vokta::cursor_link::testing
