# Build costs that every tree shares: the linker, how much debug information, unity builds and
# precompiled headers.
set(PW_UNITY OFF CACHE STRING
  "Compile the files of each folder of a target as one unit: ON, OFF, or TESTS (only the test,\n  bench and test-helper targets)")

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

# Every target of ours, so the unity grouping below can see all its sources once they are added.
function(pw_register target)
  set_property(GLOBAL APPEND PROPERTY PW_TARGETS ${target})
endfunction()

# Most of a file's compile time goes to the same large headers (JSON, GoogleTest, Qt), so a unity
# build of a folder's files parses them once. Grouping by folder keeps the units small and their
# files written together. scripts/run and .ci/run build the same unity tree (scripts/build). A
# unity build can hide a missing include; PW_UNITY=TESTS compiles the libraries and the program
# file by file and only the tests, benches and test helpers as units, which shows one.
function(pw_unity_groups)
  if(NOT PW_UNITY)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY PW_TARGETS)
  foreach(target IN LISTS targets)
    if(PW_UNITY STREQUAL "TESTS" AND NOT target MATCHES "tests$|^bench_|testkit|fake|harness")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(base ${target} SOURCE_DIR)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|c)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${base}" OUTPUT_VARIABLE file)
      cmake_path(GET file PARENT_PATH folder)
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
      string(REPLACE "/" "_" group "${folder}")
      set_source_files_properties("${file}" TARGET_DIRECTORY ${target}
        PROPERTIES UNITY_GROUP "${group}")
    endforeach()
  endforeach()
endfunction()

# Targets a tree leaves out of its default build (cmake --build without a target): the sanitizer
# tree of scripts/test builds only the tests it runs.
set(PW_SKIP_TARGETS "" CACHE STRING "Targets left out of the default build (a ;-list)")
function(pw_skip_targets)
  foreach(target IN LISTS PW_SKIP_TARGETS)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "PW_SKIP_TARGETS names ${target}, which is not a target")
    endif()
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endforeach()
endfunction()

# Test code is compiled for its checks, not its speed or a debugger: in the tree scripts/run and
# CI build, the tests and their helpers skip -O2 and debug information (about 40 % of their compile
# time) and the benchmarks skip debug information; the libraries and the program keep both, the
# crash handler's reports read the line tables.
function(pw_test_code_flags)
  get_property(targets GLOBAL PROPERTY PW_TARGETS)
  foreach(target IN LISTS targets)
    if(target MATCHES "^bench_")
      target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0>)
    elseif(target MATCHES "tests$|testkit|fake|harness")
      target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g0>)
    endif()
  endforeach()
endfunction()

# clang's precompiled headers pay off; g++'s do not (180 MB each for Qt, JSON and fmt: reading
# one costs more system time than the parse it saves, 20 s of CPU for the look's unit against
# 16 s without, measured back to back): the test binaries
# precompile GoogleTest as well, and pw_pch_all gives every other target of ours the standard,
# JSON and fmt headers, and Qt's where it uses Qt.
function(pw_pch target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>
      <nlohmann/json.hpp> <fmt/format.h>)
  endif()
endfunction()

# Whether target links one of the given targets, directly or through a target of ours.
function(pw_links target result)
  set(found OFF)
  set(queue ${target})
  set(seen "")
  while(queue AND NOT found)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(libs ${current} LINK_LIBRARIES)
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      if(lib IN_LIST ARGN)
        set(found ON)
      elseif(lib MATCHES "^pathwright")
        list(APPEND queue ${lib})
      endif()
    endforeach()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(pw_pch_all)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(cxx_headers <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory>
    <optional> <string> <string_view> <variant> <vector> <nlohmann/json.hpp> <fmt/format.h>)
  get_property(targets GLOBAL PROPERTY PW_TARGETS)
  foreach(target IN LISTS targets)
    set(headers ${cxx_headers})
    pw_links(${target} core Qt6::Core)
    pw_links(${target} widgets Qt6::Widgets)
    if(core)
      list(APPEND headers <QtCore/QByteArray> <QtCore/QList> <QtCore/QObject> <QtCore/QString>
        <QtCore/QTimer> <QtCore/QVariant>)
    endif()
    if(widgets)
      list(APPEND headers <QtGui/QPainter> <QtWidgets/QWidget>)
    endif()
    list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()
