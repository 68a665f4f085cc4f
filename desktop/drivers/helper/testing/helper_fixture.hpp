#pragma once
// A simulated Windows machine with an application folder in which the driver helper is either
// the real program (started through a wrapper that hands it the machine) or a scripted stand-in.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/drivers/helper/helper_state.hpp"
#include "platform/device_nodes/elevated_launch.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/machine_builder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::helper::testing {

namespace fs = std::filesystem;

class HelperFixture : public ::testing::Test {
protected:
    HelperFixture() {
        fs::create_directories(app_dir());
        fs::create_directories(temp_dir());
        machine.write(machine_dir());
        environment->set("VOKTA_SIMULATED_WINDOWS", machine_dir().string());
        environment->set("TMPDIR", temp_dir().string());
    }

    fs::path app_dir() const { return scratch.path() / "app"; }
    fs::path machine_dir() const { return scratch.path() / "machine"; }
    fs::path temp_dir() const { return scratch.path() / "tmp"; }
    fs::path helper_path() const { return app_dir() / "vokta-driver-helper"; }
    fs::path file(std::string_view name) const { return scratch.path() / name; }

    // The state of an application installed in app_dir, searching no development folders.
    std::shared_ptr<DriverHelperState> make_state() {
        HelperSearch search;
        search.current_exe = [dir = app_dir()] { return platform::Result<fs::path>(dir / "vokta"); };
        search.current_dir = [] { return std::optional<fs::path>(); };
        return std::make_shared<DriverHelperState>(std::move(search));
    }

    // The helper as a shell script with this body.
    void script(std::string_view body, bool executable = true) const {
        {
            std::ofstream out(helper_path(), std::ios::binary | std::ios::trunc);
            out << "#!/bin/sh\n" << body << "\n";
        }
        fs::permissions(helper_path(),
                        executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }

    // The real helper on the simulated machine.
    void real_helper() const {
        script("VOKTA_SIMULATED_WINDOWS='" + machine_dir().string() + "' SPDLOG_LEVEL= exec '" +
               std::string(vokta::testing::tree_path(VOKTA_DRIVER_HELPER_EXE)) + "' \"$@\"");
    }

    // The user's answer to the elevation prompt.
    void consent(std::string_view answer_json) const {
        vokta::testing::write_file(machine_dir() / platform::elevation_consent_file, answer_json);
    }

    std::vector<fs::path> temp_files() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(temp_dir())) out.push_back(entry.path());
        return out;
    }

    vokta::testing::ScratchFolder scratch;
    vokta::testing::MachineBuilder machine;
    std::shared_ptr<platform::MapEnvironment> environment = std::make_shared<platform::MapEnvironment>();
    platform::ScopedEnvironment scoped{environment};
};

}  // namespace vokta::helper::testing
