#pragma once
// A complete firmware bundle installed in a scratch folder, with an environment in force that
// names its resource folder and nothing else. Tests take pieces away or override them.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "desktop/bridge/firmware/firmware_bundle.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::firmware::testing {

// The first bytes of an application image and of a data segment.
inline const std::string image_bytes = "\xE9\x03\x02\x20";
inline const std::string data_bytes = std::string("\x00\x01", 2);

using vokta::testing::write_file;

inline const FirmwareSegmentSpec& segment(std::string_view name) {
    for (const auto& spec : firmware_segments) {
        if (spec.name == name) return spec;
    }
    throw std::logic_error("no firmware segment " + std::string(name));
}

class InstalledBundle {
public:
    InstalledBundle() {
        environment_->set("VOKTA_RESOURCE_DIR", resources().string());
        for (const auto& spec : firmware_segments) {
            put(spec.default_path, spec.esp_image ? image_bytes : data_bytes);
        }
        put(espflash_default_path, "tool");
    }

    [[nodiscard]] const std::filesystem::path& root() const { return scratch_.path(); }
    [[nodiscard]] std::filesystem::path resources() const { return root() / "share"; }
    [[nodiscard]] std::filesystem::path installed(std::string_view relative) const { return resources() / relative; }

    void put(std::string_view relative, std::string_view content) const { write_file(installed(relative), content); }
    void remove(std::string_view relative) const { std::filesystem::remove(installed(relative)); }
    // Sets a variable in the environment in force.
    void set(std::string_view name, const std::string& value) const { environment_->set(std::string(name), value); }

private:
    vokta::testing::ScratchFolder scratch_;
    std::shared_ptr<platform::MapEnvironment> environment_ = std::make_shared<platform::MapEnvironment>();
    platform::ScopedEnvironment scope_{environment_};
};

}  // namespace vokta::firmware::testing
