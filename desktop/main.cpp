#include <iostream>
#include <string>
#include <vector>

#include "desktop/shell/lib/console_answer.hpp"
#include "desktop/shell/lib/run.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto answer = vokta::lib::console_answer(args)) {
        std::cout << answer->out << std::flush;
        std::cerr << answer->err << std::flush;
        return answer->code;
    }
    return vokta::lib::run();
}
