# The program's version: `git describe --tags --always --dirty` of the source
# tree at configure time when it is a git checkout of its own, else empty (the
# program then says "No Version Specified"). Sets MORVATH_VERSION and writes
# build_version.hpp for the one source file that reads it.
find_package(Git QUIET)
set(MORVATH_VERSION "")
if(GIT_FOUND)
  # Only the source tree's own repository counts, not one it happens to sit in.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE morvath_git_top RESULT_VARIABLE morvath_git_rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${PROJECT_SOURCE_DIR}" morvath_source_real)
  if(morvath_git_rc EQUAL 0 AND morvath_git_top)
    file(REAL_PATH "${morvath_git_top}" morvath_git_top)
  endif()
  if(morvath_git_rc EQUAL 0 AND morvath_git_top STREQUAL morvath_source_real)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE MORVATH_VERSION RESULT_VARIABLE morvath_git_rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT morvath_git_rc EQUAL 0)
      set(MORVATH_VERSION "")
    endif()
  endif()
endif()
message(STATUS "morvath version: ${MORVATH_VERSION}")

# As a C string literal: a tag may hold any character.
string(REPLACE "\\" "\\\\" morvath_version_literal "${MORVATH_VERSION}")
string(REPLACE "\"" "\\\"" morvath_version_literal "${morvath_version_literal}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/build_version.hpp
  CONTENT "#pragma once\n#define MORVATH_GIT_DESCRIBE \"${morvath_version_literal}\"\n")
