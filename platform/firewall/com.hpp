#pragma once
// The Component Object Model as the firewall and network-list facilities need it: the error of a
// failed call (its HRESULT and the system's text for it) and the calling thread's membership of
// the multithreaded apartment. Linux has no COM; there it is simulated from the machine folder
// (machine_files.hpp) and reported unavailable without one.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace vokta::platform {

// A failed COM call: its HRESULT and "<system message> (0x80070005)", or the code alone when
// the system has no message for it.
struct ComError {
    std::uint32_t hresult = 0;
    std::string text;

    friend bool operator==(const ComError&, const ComError&) = default;
};

template <class T>
using ComResult = std::expected<T, ComError>;

// The calling thread belongs to the multithreaded apartment while this lives; it leaves the
// apartment when the object is destroyed, on the thread that entered it.
class ComApartment {
public:
    virtual ~ComApartment() = default;
};

// Enters the multithreaded apartment on this thread (CoInitializeEx), or the call's failure.
ComResult<std::unique_ptr<ComApartment>> enter_multithreaded_apartment();

}  // namespace vokta::platform
