# One interface target carries the language level, the warnings and the strict
# Qt defines for every target of the project.
add_library(brastovel_build_flags INTERFACE)
target_compile_features(brastovel_build_flags INTERFACE cxx_std_17)
target_compile_options(brastovel_build_flags INTERFACE -Wall -Wextra -Wpedantic)
option(BRASTOVEL_WERROR "Treat warnings as errors (CI)" OFF)
if(BRASTOVEL_WERROR)
  target_compile_options(brastovel_build_flags INTERFACE -Werror)
endif()
# No silent const char* <-> QString conversion: code page 949 bytes must never
# pass through an implicit Latin-1/UTF-8 conversion.
target_compile_definitions(brastovel_build_flags INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_KEYWORDS)

if(BRASTOVEL_SANITIZE AND BRASTOVEL_TSAN)
  message(FATAL_ERROR "BRASTOVEL_SANITIZE and BRASTOVEL_TSAN cannot be combined")
endif()
if(BRASTOVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(BRASTOVEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(BRASTOVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRASTOVEL_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(BRASTOVEL_TSAN)
    message(FATAL_ERROR "BRASTOVEL_FUZZ and BRASTOVEL_TSAN cannot be combined")
  endif()
  # Coverage for the fuzzer in every library, with the address and
  # undefined-behaviour checks.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
