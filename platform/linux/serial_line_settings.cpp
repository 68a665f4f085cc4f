#include "platform/linux/serial_line_settings.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <utility>

namespace vokta::platform::linux_backend {
namespace {

// The rates the kernel has a code for; drivers that look only at the code understand these.
constexpr std::array<std::pair<std::uint32_t, tcflag_t>, 30> coded_rates{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

tcflag_t baud_code(std::uint32_t baud) {
    for (const auto& [rate, code] : coded_rates) {
        if (rate == baud) return code;
    }
    return BOTHER;
}

Result<termios2> get(int fd) {
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) < 0) return std::unexpected(last_os_error());
    return settings;
}

}  // namespace

Result<LineSettings> read_line_settings(int fd) {
    const auto settings = get(fd);
    if (!settings) return std::unexpected(settings.error());
    return LineSettings{settings->c_iflag,    settings->c_oflag,     settings->c_cflag,  settings->c_lflag,
                        settings->c_cc[VMIN], settings->c_cc[VTIME], settings->c_ispeed, settings->c_ospeed};
}

Result<void> apply_raw_line(int fd, std::uint32_t baud) {
    auto settings = get(fd);
    if (!settings) return std::unexpected(settings.error());
    termios2& line = *settings;
    line.c_iflag &= ~tcflag_t{IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY |
                              IMAXBEL | INPCK};
    line.c_oflag &= ~tcflag_t{OPOST};
    line.c_lflag &= ~tcflag_t{ECHO | ECHONL | ICANON | ISIG | IEXTEN};
    // The input rate's field left zero makes the input follow the output rate.
    line.c_cflag &= ~tcflag_t{CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT)};
    line.c_cflag |= CS8 | CREAD | CLOCAL | baud_code(baud);
    line.c_ispeed = baud;
    line.c_ospeed = baud;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &line) < 0) return std::unexpected(last_os_error());
    return {};
}

}  // namespace vokta::platform::linux_backend
