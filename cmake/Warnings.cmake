# One warning set for every target of the project; VOKTA_WERROR turns it into errors (CI).
add_library(vokta_warnings INTERFACE)
target_compile_options(vokta_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${VOKTA_WERROR}>:-Werror>)
