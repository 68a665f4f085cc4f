#pragma once
// The phone's calibration and log messages: its numbered CAL reports (acknowledged, counted once
// and turned into calibration records), its ACKs of the desktop's requests, the cursor-context
// confirmation, its log lines (LOG, LOG2) and its cursor arrival reports (CDIAG).
#include <string_view>

#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

void handle_cal(CursorLink& link, std::string_view arg, std::string_view rest, const MessageOrigin& origin,
                AppHandle& app);
void handle_ack(CursorLink& link, std::string_view arg, std::string_view rest, const MessageOrigin& origin);
void handle_context_ready(CursorLink& link, std::string_view arg, std::string_view rest, const MessageOrigin& origin);
void handle_log(CursorLink& link, std::string_view rest, const MessageOrigin& origin);
void handle_log2(CursorLink& link, std::string_view rest, const MessageOrigin& origin);
void handle_cdiag(CursorLink& link, std::string_view rest, const MessageOrigin& origin);

}  // namespace vokta::cursor_link
