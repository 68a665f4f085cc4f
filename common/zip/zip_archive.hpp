#pragma once
// A ZIP archive read from memory (libzip): its entries in archive order and their contents, with
// the reader's own error texts. No password is ever given, so an encrypted entry does not open.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::common {

class ZipArchive {
public:
    // The archive over `bytes`, which must outlive it; nullopt when the reader refuses them.
    static std::optional<ZipArchive> open(std::string_view bytes);

    ~ZipArchive();
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;

    [[nodiscard]] std::size_t entry_count() const;
    // The stored name, folders included, as its bytes.
    [[nodiscard]] std::string name(std::size_t index) const;
    // Neither a folder (a name ending in "/" or "\") nor a symbolic link.
    [[nodiscard]] bool is_regular_file(std::size_t index) const;
    // The uncompressed size the archive declares; 0 when it declares none.
    [[nodiscard]] std::uint64_t declared_size(std::size_t index) const;
    // Whether the entry opens for reading; the reader's text when not.
    [[nodiscard]] std::expected<void, std::string> try_open(std::size_t index) const;
    // The whole entry; the reader's text when it cannot be opened or read, or when it inflates
    // past its declared size.
    [[nodiscard]] std::expected<std::string, std::string> read(std::size_t index) const;

private:
    struct Handle;
    explicit ZipArchive(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// The text after the last "/" or "\".
std::string_view last_path_component(std::string_view name);

}  // namespace vokta::common
