#pragma once
// A ZIP archive built in memory on libzip: deflate entries dated 1980-01-01 00:00, no
// directories, no encryption; nothing touches the disk.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vokta::feedback {

class ZipWriter {
public:
    // Fails with libzip's text when the in-memory archive cannot be started.
    static std::expected<ZipWriter, std::string> create();
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    // Adds one entry holding the bytes, which the writer keeps until finish.
    std::expected<void, std::string> add(std::string_view name, std::string bytes);

    // Closes the archive and hands out its bytes; the writer is spent afterwards.
    std::expected<std::string, std::string> finish();

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vokta::feedback
