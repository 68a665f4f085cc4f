#pragma once
// A file mapped into memory that every process mapping the same file shares: how a benchmark
// reads what the program it drives writes while both run.
#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/error.hpp"

namespace vokta::platform {

class SharedFileMap {
public:
    // Maps `size` bytes of `path`, creating the file (zero-filled) or extending it to that size.
    static Result<SharedFileMap> open(const std::filesystem::path& path, std::size_t size);

    SharedFileMap(SharedFileMap&& other) noexcept;
    SharedFileMap& operator=(SharedFileMap&& other) noexcept;
    SharedFileMap(const SharedFileMap&) = delete;
    SharedFileMap& operator=(const SharedFileMap&) = delete;
    ~SharedFileMap();

    // Page-aligned, valid for the map's lifetime.
    [[nodiscard]] std::span<std::byte> bytes() const { return {data_, size_}; }

private:
    SharedFileMap(std::byte* data, std::size_t size) : data_(data), size_(size) {}

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vokta::platform
