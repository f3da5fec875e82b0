# SPDX-License-Identifier: GPL-3.0-or-later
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

# Most of a file's compile time goes to the same large headers (JSON, GoogleTest, Qt, the core's
# headers), so a unity build parses them once per unit. A unit is a target's files of one folder,
# and of the folders in PW_UNITY_WHOLE_FOLDERS with all their subfolders: the app's many small
# folders each paid the Qt headers again. A folder joins that list once its files build as one
# unit (scripts/unity-check shows the names two of them both define). scripts/run and .ci/run
# build the same unity tree (scripts/build); every tree writes its grouping to unity-groups.txt,
# which scripts/unity-check reads, so a per-file tree checks the units CI compiles. A unity build
# can hide a missing include; PW_UNITY=TESTS compiles the libraries and the program file by file
# and only the tests, benches and test helpers as units, which shows one.
# A unit's object is linked whole or not at all, so kit/src/update (Qt Network, libsodium) stays a
# unit of its own: the command line's program takes other kit folders without loading those. So
# too the IMG container and the core's log, which are all the router takes of the core: beside
# the map builder they made a program that routes load ICU and expat (with libarchive, before it
# was loaded on first use, a megabyte and more of its peak). An entry may name one file, which
# then goes to its own unit.
set(PW_UNITY_WHOLE_FOLDERS
  "app/src/map/garmin;app/src/map;app/src/state;app/src/panels;app/src/window;app/src/sheets"
  "app/src;app/tests/state;app/tests/map;app/tests/sheets;app/tests/panels/plan"
  "app/tests/panels/tosend;app/tests/panels/ongps;app/tests/panels/places"
  "app/tests/panels/roadbook;app/tests/panels/edit;app/tests/panels/history;app/tests"
  "kit/src/finder;kit/src/log:kit_src_a;kit/src/device:kit_src_a;kit/src/drive:kit_src_a"
  "kit/src/mtp:kit_src_a;kit/src/bridge:kit_src_a;kit/src/trip:kit_src_a"
  "kit/src/history:kit_src_a;kit/src/support:kit_src_b;kit/src/gpx:kit_src_b"
  "kit/src/operations:kit_src_b;kit/src/service:kit_src_b;kit/src/lines:kit_src_b"
  "kit/src/maps:kit_src_c;kit/src/track:kit_src_c"
  "kit/src/places:kit_src_c;kit/src/route:kit_src_c;core/src/img_build:core_src_maps"
  "core/src/img/img_check.cpp:core_src_maps;core/src/img/build_error.cpp:core_src_maps"
  "core/src/img:core_src_img;base/src/base/trash.cpp:base_src_trash"
  "core/src/logging:core_src_img;core/src/maps:core_src_maps;core/src/history:core_src_history"
  "core/src/track:core_src_history;core/src/track_edit:core_src_history"
  "core/src/point_edit:core_src_history;core/src/trip:core_src_trip;core/src/route:core_src_trip"
  "core/src/lines:core_src_trip;core/src/check:core_src_trip;core/src/places:core_src_trip"
  "core/src;core/tests;bridge/src/basemap;bridge/src/roads;bridge/src/maps;bridge/src"
  "kit/tests/device:kit_tests_a;kit/tests/drive:kit_tests_a;kit/tests/finder:kit_tests_a"
  "kit/tests/gpx:kit_tests_a;kit/tests/history:kit_tests_a;kit/tests/bridge:kit_tests_a"
  "kit/tests/log:kit_tests_b;kit/tests/maps:kit_tests_b;kit/tests/mtp:kit_tests_b"
  "kit/tests/lines:kit_tests_b;kit/tests/places:kit_tests_b;kit/tests:kit_tests_c"
  "bridge/tests/basemap:bridge_tests_a;bridge/tests/call:bridge_tests_a"
  "bridge/tests/check:bridge_tests_a;bridge/tests/editor:bridge_tests_a"
  "bridge/tests/edits:bridge_tests_a;bridge/tests/fit:bridge_tests_a"
  "bridge/tests/gpx:bridge_tests_a;bridge/tests/history:bridge_tests_a;bridge/tests" CACHE STRING
  "Folders compiled with all their subfolders as one unit per target in a unity build (the first\n  entry that holds a file decides; FOLDER:UNIT puts several folders into one unit; an entry may\n  name one file)")
function(pw_unity_group file result)
  cmake_path(GET file PARENT_PATH folder)
  cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
  cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE own)
  foreach(entry IN LISTS PW_UNITY_WHOLE_FOLDERS)
    # FOLDER, or FOLDER:UNIT to put several folders into one named unit.
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 whole)
    list(GET parts -1 unit)
    if(own STREQUAL whole OR folder STREQUAL whole OR folder MATCHES "^${whole}/")
      set(folder "${unit}")
      break()
    endif()
  endforeach()
  string(REPLACE "/" "_" group "${folder}")
  set(${result} "${group}" PARENT_SCOPE)
endfunction()

function(pw_unity_groups)
  get_property(targets GLOBAL PROPERTY PW_TARGETS)
  set(listing "")
  foreach(target IN LISTS targets)
    set(unity ${PW_UNITY})
    if(PW_UNITY STREQUAL "TESTS" AND NOT target MATCHES "tests$|^bench_|testkit|fake|harness")
      set(unity OFF)
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(base ${target} SOURCE_DIR)
    if(unity)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|c)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${base}" OUTPUT_VARIABLE file)
      pw_unity_group("${file}" group)
      string(APPEND listing "${target}\t${group}\t${file}\n")
      if(unity)
        set_source_files_properties("${file}" TARGET_DIRECTORY ${target}
          PROPERTIES UNITY_GROUP "${group}")
      endif()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/unity-groups.txt" CONTENT "${listing}")
endfunction()

# The benchmarks are run by hand, never by the tests or CI, so the default build leaves them out
# (about a fifth of its compile at -O2): `cmake --build build --target benches` builds them all,
# `--target bench_roads` one. PW_BENCH_IN_ALL=ON puts them back into the default build.
option(PW_BENCH_IN_ALL "Build the benchmarks in the default build too" OFF)
function(pw_bench_targets)
  if(NOT TARGET benches)
    add_custom_target(benches)
  endif()
  set(folders "${PROJECT_SOURCE_DIR}/bench")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "EXECUTABLE")
        continue()
      endif()
      add_dependencies(benches ${target})
      if(NOT PW_BENCH_IN_ALL)
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
      endif()
    endforeach()
  endwhile()
endfunction()

# The tests of the engines and the kit (labels base, core, roads, bridge, kit, testkit). The
# tree scripts/run and CI build leaves them out: CI runs them in the sanitizer tree, where they
# find more, and compiling and running them twice was a third of its time on two cores. The app,
# window and command line tests of that tree still drive the optimised engines.
option(PW_ENGINE_TESTS "Build and register the tests of the engines and the kit" ON)
function(pw_engine_tests target label)
  if(PW_ENGINE_TESTS)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
  else()
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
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

# Test code is compiled for its checks, not its speed or a debugger: the tests are not optimised
# and carry no debug information in the tree scripts/run and CI build (half the compile time of
# -O2), and the benchmarks and the tests' helpers skip debug information; the libraries and the
# program keep both, the crash handler's reports read the line tables. The helpers stay
# optimised: the benchmarks link them beside the code they measure, and the linker took their
# unoptimised copies of the inline functions both use (a string's push_back, the JSON lexer's
# steps), which ran the measured code at half its speed. In the sanitizer tree the code under
# test stays at -O1 and instrumented for the fuzzers, and the tests themselves, which mostly
# call into it, compile at -O0 without the fuzzers' coverage: half their compile time.
function(pw_test_code_flags)
  get_property(targets GLOBAL PROPERTY PW_TARGETS)
  foreach(target IN LISTS targets)
    if(target MATCHES "^bench_")
      target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0>)
    elseif(target MATCHES "tests$|testkit|fake|harness")
      if(target MATCHES "tests$")
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0 -g0>)
      else()
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0>)
      endif()
      if(PW_SANITIZE)
        target_compile_options(${target} PRIVATE -O0)
      endif()
      if(PW_FUZZ)
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
      endif()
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
