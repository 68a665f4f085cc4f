#pragma once
// A stand-in for the flashing tool: a shell script in a fresh temporary folder that prints what
// the test scripts and records its arguments, one run a line, in "runs.txt" beside it.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vokta::firmware_flash::testing {

class StandInTool {
public:
    StandInTool() {
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() /
                  ("vokta-espflash-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
    }
    ~StandInTool() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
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

    [[nodiscard]] std::filesystem::path path() const { return folder_ / "espflash"; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] std::filesystem::path runs_path() const { return folder_ / "runs.txt"; }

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
    std::filesystem::path folder_;
};

}  // namespace vokta::firmware_flash::testing
