# Build costs that every tree shares: the linker, how much debug information, precompiled headers.
option(PW_PCH "Precompile the heavy headers (standard library, JSON, fmt, GoogleTest, Qt)" OFF)

# mold links the large test binaries in a fraction of ld's time.
find_program(PW_MOLD mold)
if(PW_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Line tables are enough for stack traces and sanitizer reports; full debug information
# roughly doubles the bytes every object writes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gline-tables-only>)
else()
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()

set(PW_PCH_STD <algorithm> <cstdint> <functional> <map> <memory> <optional> <span> <string>
  <string_view> <unordered_map> <variant> <vector>)

# Precompiled headers for one of our targets; `kind` is lib, test or qt-test, qt-lib.
function(pw_pch target kind)
  if(NOT PW_PCH)
    return()
  endif()
  set(headers ${PW_PCH_STD} <nlohmann/json.hpp> <fmt/format.h>)
  if(kind MATCHES "test")
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  if(kind MATCHES "qt")
    list(APPEND headers <QString> <QByteArray> <QObject>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
