#include "desktop/shell/lib/asset_table.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace vokta::lib {

AssetTable::AssetTable(std::span<const EmbeddedAsset> entries, std::span<const std::string_view> script_hashes)
    : entries_(entries), script_hashes_(script_hashes) {}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    std::string wanted;
    if (!key.starts_with('/')) {
        wanted = "/";
    }
    wanted += key;
    const auto found = std::ranges::lower_bound(entries_, std::string_view(wanted), {}, &EmbeddedAsset::key);
    if (found == entries_.end() || found->key != wanted) {
        return std::nullopt;
    }
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (decoder == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    std::size_t available_in = found->compressed_size;
    const std::uint8_t* next_in = found->compressed;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::uint8_t chunk[16384];
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = sizeof chunk;
        std::uint8_t* next_out = chunk;
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.insert(out.end(), chunk, next_out);
    }
    BrotliDecoderDestroyInstance(decoder);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
        return std::nullopt;
    }
    return out;
}

std::vector<std::string> AssetTable::script_hashes(std::string_view) const {
    return {script_hashes_.begin(), script_hashes_.end()};
}

std::vector<std::string> AssetTable::style_hashes(std::string_view) const { return {}; }

}  // namespace vokta::lib
