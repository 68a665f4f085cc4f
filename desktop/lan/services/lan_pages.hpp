#pragma once
// The two pages the LAN server gives phone browsers, each one self-contained HTML document
// built into the program: the screenshot upload page and the iOS touch-check page.
#include <string_view>

namespace vokta::lan_upload {

std::string_view upload_page();
std::string_view ios_check_page();

}  // namespace vokta::lan_upload
