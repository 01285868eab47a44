# OX_FUZZ builds the libFuzzer targets of fuzz/ (and everything they use) with clang,
# instrumented for coverage and AddressSanitizer. Use a build folder of its own with
# CXX=clang++-14; scripts/fuzz.sh does that. The normal build leaves this off.
option(OX_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(OX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OX_FUZZ needs clang: configure with CXX=clang++-14 in a separate folder")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()
