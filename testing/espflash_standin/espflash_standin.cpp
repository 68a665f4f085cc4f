// A stand-in for the bridge's flashing tool, built under the tool's Linux name (espflash) for the
// tests that run the real program: "board-info" tells of an ESP32 with 4 MB of flash, "write-bin"
// counts its progress from 0% to 100% the way the tool prints it, and every run appends its
// argument vector as one JSON array line to the file named by VOKTA_ESPFLASH_STANDIN_RUNS.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    if (const char* runs = std::getenv("VOKTA_ESPFLASH_STANDIN_RUNS"); runs != nullptr && *runs != '\0') {
        nlohmann::json arguments = nlohmann::json::array();
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
        std::ofstream(runs, std::ios::app) << arguments.dump() << '\n';
    }
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "board-info") {
        std::cout << "Chip type:         esp32 (revision v3.0)\nFlash size:        4MB\n"
                     "MAC address:       a1:b2:c3:d4:e5:f6\n"
                  << std::flush;
        return 0;
    }
    if (command == "write-bin") {
        std::cout << "Connecting...\n" << std::flush;
        for (int percent = 0; percent <= 100; percent += 25)
            std::cout << "[00:00:00] " << percent << "%\n" << std::flush;
        return 0;
    }
    std::cerr << "error: unrecognized subcommand '" << command << "'\n";
    return 2;
}
