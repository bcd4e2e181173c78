# `cmake --install`: the program, its manual page and the completion scripts
# where bash-completion, zsh and fish look for them; `cpack` makes a .deb.
include(GNUInstallDirs)
# Installing and packaging take what the build made; they never start a build
# of every target first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
install(TARGETS morvath RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${MORVATH_SHELL_DIR}/morvath.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MORVATH_SHELL_DIR}/morvath.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME morvath)
install(FILES ${MORVATH_SHELL_DIR}/_morvath DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${MORVATH_SHELL_DIR}/morvath.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Debian versions start with a digit and know no "-" without a revision.
if(MORVATH_VERSION MATCHES "^v?[0-9]")
  string(REGEX REPLACE "^v" "" morvath_deb_version "${MORVATH_VERSION}")
else()
  set(morvath_deb_version "0.0.0")
  if(MORVATH_VERSION)
    set(morvath_deb_version "0.0.0+git.${MORVATH_VERSION}")
  endif()
endif()
string(REGEX REPLACE "[^A-Za-z0-9.+~]" "+" morvath_deb_version "${morvath_deb_version}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvath)
set(CPACK_PACKAGE_VERSION ${morvath_deb_version})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Root credentials of AWS accounts kept in a CyberArk Password Vault")
set(CPACK_PACKAGE_CONTACT "morvath maintainers <morvath@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The shared libraries the program links, as dpkg-shlibdeps finds them, and
# the clipboard tool it runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xclip | xsel | wl-clipboard")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
