#include "platform/sized_thread.hpp"

#include <pthread.h>

#include <string>

namespace vokta::platform {

Result<void> run_on_sized_thread(std::size_t stack_bytes, std::function<void()> work) {
    pthread_attr_t attributes;
    if (const int failed = pthread_attr_init(&attributes); failed != 0) {
        return std::unexpected(os_error(failed));
    }
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            (*static_cast<std::function<void()>*>(data))();
            return nullptr;
        },
        &work);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        return std::unexpected(Error{created, "unable to create thread with " + std::to_string(stack_bytes) +
                                                  " byte stack: " + os_error(created).text});
    }
    if (const int joined = pthread_join(thread, nullptr); joined != 0) {
        return std::unexpected(Error{joined, "waiting for the thread failed: " + os_error(joined).text});
    }
    return {};
}

}  // namespace vokta::platform
