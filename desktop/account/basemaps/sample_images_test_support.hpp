#pragma once
// The smallest byte strings that carry each image type's signature, for the image-cache tests.
#include <string>

namespace vokta::basemaps::samples {

inline const std::string kJpeg = "\xFF\xD8\xFF\xE0 a jpeg";
inline const std::string kPng("\x89PNG\r\n\x1A\n a png", 14);
inline const std::string kWebp("RIFF\x10\0\0\0WEBPVP8 ", 16);

}  // namespace vokta::basemaps::samples
