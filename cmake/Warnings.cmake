# SPDX-License-Identifier: GPL-3.0-or-later
# Warning flags every target of ours gets; errors when PW_WERROR is on (CI).
function(pw_warnings target)
  pw_register(${target})
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports std::string's own inlined copies as out of bounds (its bug 105651).
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  if(PW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Core, roads and bridge must never see Qt: fail the build if a Qt include path leaks in.
function(pw_no_qt target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs)
    foreach(lib IN LISTS libs)
      if(lib MATCHES "^Qt")
        message(FATAL_ERROR "${target} links ${lib}; core, roads and bridge use no Qt")
      endif()
    endforeach()
  endif()
endfunction()
