# The app folder that replaces itself on update: Pathwright.app/ with bin/pathwright, lib/ with
# the library, and Info.json naming the copy. It is its own install component, left out of the
# default install that the package uses:
#   cmake --install build --component AppFolder --prefix ~/.local/opt
# The program finds lib/ through the install RPATH $ORIGIN/../lib that the package's rules set.
set(PW_APP_FOLDER "Pathwright.app")

set(pw_app_build "${PW_BUILD_NUMBER}")
if(pw_app_build STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE pw_app_build OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE pw_app_git_failed)
    if(pw_app_git_failed)
      set(pw_app_build "")
    endif()
  endif()
endif()
string(TIMESTAMP pw_app_built "%Y-%m-%dT%H:%M:%SZ" UTC)
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/AppFolder/Info.json" CONTENT
"{
  \"identifier\": \"com.pathwright.mac\",
  \"version\": \"${PROJECT_VERSION}\",
  \"build\": \"${pw_app_build}\",
  \"builtAt\": \"${pw_app_built}\",
  \"architecture\": \"${CMAKE_SYSTEM_PROCESSOR}\"
}
")

install(TARGETS pathwright-program RUNTIME DESTINATION "${PW_APP_FOLDER}/bin"
  COMPONENT AppFolder EXCLUDE_FROM_ALL)
install(TARGETS pathwright LIBRARY DESTINATION "${PW_APP_FOLDER}/lib" NAMELINK_SKIP
  COMPONENT AppFolder EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_BINARY_DIR}/AppFolder/Info.json" DESTINATION "${PW_APP_FOLDER}"
  COMPONENT AppFolder EXCLUDE_FROM_ALL)
