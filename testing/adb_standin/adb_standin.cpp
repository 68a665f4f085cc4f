// A stand-in for adb that tests put first on PATH under the name adb. Each run appends its
// argument vector (without the program name) as one JSON array line to the file named by
// VOKTA_ADB_STANDIN_CALLS, prints VOKTA_ADB_STANDIN_SAY to standard output, then ends by the
// signal VOKTA_ADB_STANDIN_SIGNAL when set, else with the exit code VOKTA_ADB_STANDIN_EXIT (0).
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* calls = variable("VOKTA_ADB_STANDIN_CALLS")) {
        nlohmann::json arguments = nlohmann::json::array();
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
        std::ofstream(calls, std::ios::app) << arguments.dump() << '\n';
    }
    if (const char* say = variable("VOKTA_ADB_STANDIN_SAY")) std::cout << say << std::flush;
    if (const char* signal = variable("VOKTA_ADB_STANDIN_SIGNAL")) std::raise(std::atoi(signal));
    const char* code = variable("VOKTA_ADB_STANDIN_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
}
