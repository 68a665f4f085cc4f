# Writes OUTPUT, a C++ source defining keycodes::embedded_document() over the bytes of INPUT.
# Run at build time, so the committed JSON stays the one source of the table.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
string(REGEX REPLACE "(('[^']+',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from key_table.json at build time; do not edit.
#include \"desktop/runtime_engine/profile/keycodes.hpp\"

namespace vokta::runtime_engine::profile::keycodes {

namespace {
constexpr char kDocument[${byte_count} + 1] = {
    ${bytes}'\\0'};
}  // namespace

std::string_view embedded_document() { return {kDocument, ${byte_count}}; }

}  // namespace vokta::runtime_engine::profile::keycodes
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
