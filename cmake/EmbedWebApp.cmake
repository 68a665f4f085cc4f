# vokta_embed_web_app(<target> UI_DIR <folder>)
#   Builds the web app (npm run build) into the build tree and compiles its files, Brotli-
#   compressed, into <target>. The web app's packages come from scripts/setup (npm ci).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
find_package(OpenSSL REQUIRED)
find_program(NPM_PROGRAM npm REQUIRED)

function(vokta_embed_web_app target)
  cmake_parse_arguments(E "" "UI_DIR" "" ${ARGN})
  set(dist "${CMAKE_BINARY_DIR}/ui/dist")
  set(stamp "${CMAKE_BINARY_DIR}/ui/build.stamp")
  set(generated "${CMAKE_BINARY_DIR}/generated/web_app_assets.cpp")
  file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS "${E_UI_DIR}/src/*")
  set(ui_inputs ${ui_sources} "${E_UI_DIR}/index.html" "${E_UI_DIR}/package.json"
      "${E_UI_DIR}/package-lock.json" "${E_UI_DIR}/vite.config.ts" "${E_UI_DIR}/tsconfig.json"
      # The guide images name keys from the engine's own key table.
      "${PROJECT_SOURCE_DIR}/desktop/runtime_engine/profile/key_table.json")

  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${NPM_PROGRAM}" run --silent build -- --outDir "${dist}" --emptyOutDir --logLevel warn
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    WORKING_DIRECTORY "${E_UI_DIR}"
    DEPENDS ${ui_inputs}
    COMMENT "Building the web app"
    VERBATIM)

  if(NOT TARGET vokta_embed_assets)
    add_executable(vokta_embed_assets "${PROJECT_SOURCE_DIR}/cmake/tools/embed_assets.cpp")
    target_link_libraries(vokta_embed_assets PRIVATE vokta_common vokta_warnings
                          PkgConfig::BROTLIENC OpenSSL::Crypto)
  endif()

  add_custom_command(OUTPUT "${generated}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated"
    COMMAND vokta_embed_assets "${dist}" "${generated}"
    DEPENDS "${stamp}" vokta_embed_assets
    COMMENT "Embedding the web app"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
endfunction()
