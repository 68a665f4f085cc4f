# Sanitizers for the whole tree: VOKTA_SANITIZE=address (or ON) is AddressSanitizer with
# UndefinedBehaviorSanitizer (the "asan" preset), VOKTA_SANITIZE=thread is ThreadSanitizer (the
# "tsan" preset).
set(VOKTA_SANITIZE "OFF" CACHE STRING "Sanitizer of the build: OFF, address (or ON) or thread")
set_property(CACHE VOKTA_SANITIZE PROPERTY STRINGS OFF ON address thread)

if(VOKTA_SANITIZE STREQUAL "ON" OR VOKTA_SANITIZE STREQUAL "address")
  set(VOKTA_ASAN ON)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
elseif(VOKTA_SANITIZE STREQUAL "thread")
  set(VOKTA_TSAN ON)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # ThreadSanitizer cannot model the fences Boost.Asio puts around each handler (GCC's says so
  # with -Wtsan; clang's cannot either); the scheduler's own mutex already orders handlers, so
  # this build leaves them out.
  add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
elseif(VOKTA_SANITIZE)
  message(FATAL_ERROR "VOKTA_SANITIZE must be OFF, address (or ON) or thread, not ${VOKTA_SANITIZE}")
endif()
