# SPDX-License-Identifier: GPL-3.0-or-later
# The route program (src/route_main.cpp), to which the program hands a --route: the route run,
# the kit's Qt-free pieces it uses, the C entries of the road maps and the words, and the router,
# linked statically, so the process maps no shared library and pages in only what a route runs.
# It is built from the sources, not the libraries' archives: those are compiled a folder to a unit,
# and the units of the bridge and the core hold every command. fmt comes header-only, as Debian
# ships no static libfmt.
set(pw_route_sources src/route_main.cpp src/cli/route_run.cpp src/cli/route_points.cpp)
foreach(file maps/road_map.cpp log/app_log.cpp log/crash_handler.cpp log/build_info.cpp
    support/app_folders.cpp support/file_read.cpp support/iso_time.cpp)
  list(APPEND pw_route_sources ${PROJECT_SOURCE_DIR}/kit/src/${file})
endforeach()
foreach(file call/base64.cpp call/dispatch.cpp call/entries.cpp call/entry.cpp call/frame.cpp
    call/handles.cpp call/log_hook.cpp call/packed_arguments.cpp call/request.cpp
    call/word_tables.cpp roads/road_entries.cpp trip/word_commands.cpp)
  list(APPEND pw_route_sources ${PROJECT_SOURCE_DIR}/bridge/src/${file})
endforeach()
foreach(file logging/logging.cpp img/img_file.cpp img/map_refusal.cpp trip/trip_words.cpp
    trip/calendar.cpp model/json_read.cpp model/json_packed.cpp model/json_print.cpp
    model/json_parse.cpp model/epoch_seconds.cpp)
  list(APPEND pw_route_sources ${PROJECT_SOURCE_DIR}/core/src/${file})
endforeach()
foreach(file stored_file.cpp stored_read.cpp utf8.cpp geo.cpp)
  list(APPEND pw_route_sources ${PROJECT_SOURCE_DIR}/base/src/base/${file})
endforeach()
# The router's folders whole, as the roads library lists them.
get_target_property(pw_roads_sources pathwright-roads SOURCES)
foreach(file IN LISTS pw_roads_sources)
  if(file MATCHES "/roads/src/(route|tile|logging)/")
    list(APPEND pw_route_sources ${file})
  endif()
endforeach()

add_executable(pathwright-route-program ${pw_route_sources})
set_target_properties(pathwright-route-program PROPERTIES OUTPUT_NAME pathwright-route
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# The layers below the kit first: the kit has headers of the core's names (trip/trip_words.h).
target_include_directories(pathwright-route-program PRIVATE ${PROJECT_SOURCE_DIR}/bridge/include
  ${PROJECT_SOURCE_DIR}/bridge/src ${PROJECT_SOURCE_DIR}/roads/src ${PROJECT_SOURCE_DIR}/core/src
  ${PROJECT_SOURCE_DIR}/base/src ${PROJECT_SOURCE_DIR}/kit/src src)
target_link_libraries(pathwright-route-program PRIVATE nlohmann_json::nlohmann_json
  fmt::fmt-header-only Threads::Threads)
# The sanitizers' runtimes are shared libraries. The C library warns that getpwuid_r, linked
# statically, needs its shared modules at run time: the folders ask for it only without HOME, and
# then the program's entry routes through the command table instead.
if(NOT PW_SANITIZE AND NOT PW_FUZZ)
  target_link_options(pathwright-route-program PRIVATE -static-pie)
endif()
pw_warnings(pathwright-route-program)
pw_no_qt(pathwright-route-program)
target_compile_options(pathwright-route-program PRIVATE -ffunction-sections -fdata-sections)
target_link_options(pathwright-route-program PRIVATE "LINKER:--gc-sections")
