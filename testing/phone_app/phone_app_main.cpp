// vokta-phone-app-double: the phone app double for manual runs against a desktop on this machine.
// Each line typed is sent to the desktop as one datagram; everything the desktop sends is printed
// with its arrival time. End of input ends the program.
//
//   vokta-phone-app-double <desktop port> [<pairing code>]
//
// With a pairing code the double pairs at once and then keeps the link alive.
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "testing/phone_app/phone_app.hpp"

namespace {

using namespace vokta::testing::phone_app;

std::string printable(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte != 0x7F) {
            out += ch;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

void print(const Inbound& in, Instant start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(in.at - start).count();
    std::cout << "+" << ms << "ms from :" << in.from_port << " ";
    if (const auto* packet = std::get_if<CursorPacket>(&in.message)) {
        std::cout << "cursor flags=" << int(packet->flags) << " seq=" << packet->seq << " x=" << packet->x
                  << " y=" << packet->y;
    } else {
        std::cout << printable(in.bytes);
    }
    std::cout << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint16_t desktop_port = 0;
    if (argc < 2 || argc > 3 ||
        std::from_chars(argv[1], argv[1] + std::string_view(argv[1]).size(), desktop_port).ec != std::errc{}) {
        std::cerr << "usage: vokta-phone-app-double <desktop port> [<pairing code>]\n";
        return 2;
    }
    PhoneApp phone({.desktop_port = desktop_port});
    std::cout << "phone app double on 127.0.0.1:" << phone.port() << ", desktop at 127.0.0.1:" << desktop_port
              << std::endl;
    if (argc == 3) phone.hello_with_code(argv[2]);

    const auto start = std::chrono::steady_clock::now();
    std::size_t shown = 0;
    for (;;) {
        const auto all = phone.received();
        for (; shown < all.size(); ++shown) print(all[shown], start);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 100) <= 0) continue;
        std::string line;
        if (!std::getline(std::cin, line)) return 0;
        phone.send_raw(line);
    }
}
