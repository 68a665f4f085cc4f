// Build-time tool: turns a web app's build output folder into a C++ source holding every file
// Brotli-compressed, sorted by path, and the CSP hashes of its scripts.
//   embed_assets <dist folder> <output .cpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include "common/base64.hpp"

namespace {

namespace fs = std::filesystem;

struct File {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& input) {
    std::vector<std::uint8_t> output(BrotliEncoderMaxCompressedSize(input.size()) + 64);
    std::size_t size = output.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                               input.data(), &size, output.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    output.resize(size);
    return output;
}

std::string csp_hash(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 failed");
    }
    return "'sha256-" + vokta::common::base64_encode(std::span<const std::uint8_t>(digest, length)) + "'";
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed_assets <dist folder> <output .cpp>\n");
        return 2;
    }
    try {
        const fs::path root = argv[1];
        std::vector<File> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            File file{"/" + fs::relative(entry.path(), root).generic_string(),
                      std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
            files.push_back(std::move(file));
        }
        std::ranges::sort(files, {}, &File::key);
        if (std::ranges::none_of(files, [](const File& f) { return f.key == "/index.html"; })) {
            std::fprintf(stderr, "embed_assets: %s has no index.html\n", argv[1]);
            return 1;
        }

        std::ostringstream out;
        out << "// Generated from the web app's build output when the program is built.\n"
            << "#include <array>\n\n#include \"desktop/shell/lib/asset_table.hpp\"\n\n"
            << "namespace vokta::lib {\nnamespace {\n\n";
        std::vector<std::string> hashes;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i].key.ends_with(".js")) {
                hashes.push_back(csp_hash(files[i].bytes));
            }
            const auto packed = compress(files[i].bytes);
            out << "const std::uint8_t kFile" << i << "[] = {";
            for (std::size_t b = 0; b < packed.size(); ++b) {
                out << (b % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(packed[b]) << ',';
            }
            out << "\n};\n\n";
        }
        out << "const std::array<EmbeddedAsset, " << files.size() << "> kEntries{{\n";
        for (std::size_t i = 0; i < files.size(); ++i) {
            out << "    {\"" << escaped(files[i].key) << "\", kFile" << i << ", sizeof kFile" << i << "},\n";
        }
        out << "}};\n\nconst std::array<std::string_view, " << hashes.size() << "> kScriptHashes{{\n";
        for (const auto& hash : hashes) {
            out << "    \"" << hash << "\",\n";
        }
        out << "}};\n\n}  // namespace\n\n"
            << "const AssetTable& embedded_web_app() {\n"
            << "    static const AssetTable table(kEntries, kScriptHashes);\n    return table;\n}\n\n"
            << "}  // namespace vokta::lib\n";

        const fs::path target = argv[2];
        const std::string text = out.str();
        std::ifstream existing(target, std::ios::binary);
        const std::string old((std::istreambuf_iterator<char>(existing)), {});
        if (old != text) {  // unchanged output keeps its time stamp: nothing recompiles
            std::ofstream(target, std::ios::binary) << text;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "embed_assets: %s\n", error.what());
        return 1;
    }
    return 0;
}
