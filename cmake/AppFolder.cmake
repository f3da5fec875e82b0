# SPDX-License-Identifier: GPL-3.0-or-later
# The app folder that replaces itself on update: Pathwright.app/ with bin/pathwright, lib/ with
# the library, and Info.json naming the copy. It is its own install component, left out of the
# default install that the package uses:
#   cmake --install build --component AppFolder --prefix ~/.local/opt
# The program finds lib/ beside its bin/ (src/front.cpp).
set(PW_APP_FOLDER "Pathwright.app")

# The build number and date the program itself reports (kit/src/log).
get_property(pw_app_build GLOBAL PROPERTY PW_BUILD_NUMBER_USED)
get_property(pw_app_built GLOBAL PROPERTY PW_BUILD_DATE_USED)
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
install(TARGETS pathwright-window pathwright-commands LIBRARY DESTINATION "${PW_APP_FOLDER}/lib"
  COMPONENT AppFolder EXCLUDE_FROM_ALL)
install(TARGETS pathwright-net LIBRARY DESTINATION "${PW_APP_FOLDER}/lib"
  COMPONENT AppFolder EXCLUDE_FROM_ALL)
install(TARGETS pathwright-route-program RUNTIME DESTINATION "${PW_APP_FOLDER}/lib"
  COMPONENT AppFolder EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_BINARY_DIR}/AppFolder/Info.json" DESTINATION "${PW_APP_FOLDER}"
  COMPONENT AppFolder EXCLUDE_FROM_ALL)
