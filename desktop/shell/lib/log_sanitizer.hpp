#pragma once
// The last stage before the log file: Windows error texts arrive in the user's language, and
// CJK text in front of their "(os error N)" marker is replaced so that log files stay readable
// for support staff.
#include <memory>
#include <string>
#include <string_view>

#include "common/log/sink.hpp"

namespace vokta::lib {

// Replaces the ideographs (U+3400..U+9FFF) in front of the first "(os error N)" marker of a line.
std::string sanitize_log_line(std::string_view line);

// Splits the byte stream into whole lines, decodes each one lossily as UTF-8, sanitises it and
// writes it to the inner sink. An incomplete trailing line waits for its line feed or a flush.
class SanitizingLogWriter final : public log::ByteSink {
public:
    explicit SanitizingLogWriter(std::unique_ptr<log::ByteSink> inner);

    log::SinkResult write(std::string_view bytes) override;
    log::SinkResult flush() override;

private:
    log::SinkResult write_line(std::string_view raw_line);

    std::unique_ptr<log::ByteSink> inner_;
    std::string pending_;
};

}  // namespace vokta::lib
