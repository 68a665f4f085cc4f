#pragma once
// A stand-in for the flashing tool: a shell script in a fresh temporary folder that prints what
// the test scripts and records its arguments, one run a line, in "runs.txt" beside it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/scratch_folder.hpp"

namespace vokta::firmware_flash::testing {

class StandInTool {
public:
    StandInTool() = default;
    StandInTool(const StandInTool&) = delete;
    StandInTool& operator=(const StandInTool&) = delete;

    // The tool's body: POSIX shell with "$@" its arguments; the arguments are recorded first.
    void script(const std::string& body) const {
        {
            std::ofstream file(path(), std::ios::trunc);
            file << "#!/bin/sh\necho \"$*\" >> '" << runs_path().string() << "'\n" << body << "\n";
        }
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
    }

    [[nodiscard]] std::filesystem::path path() const { return folder() / "espflash"; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_.path(); }
    [[nodiscard]] std::filesystem::path runs_path() const { return folder() / "runs.txt"; }

    // The argument lines of every run so far.
    [[nodiscard]] std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::ifstream file(runs_path());
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    vokta::testing::ScratchFolder folder_;
};

}  // namespace vokta::firmware_flash::testing
