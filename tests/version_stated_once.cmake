cmake_minimum_required(VERSION 3.25)
# Fails when the version of project() is written anywhere else in the programs' sources,
# pages and scripts: each of them takes it from the build. The tests keep their worked-out
# bytes, and the Debian changelog its history (Version.DebianChangelog checks its newest entry).
# What a package build leaves in the tree (debian/files names the .deb) is its output, not a copy.
# Usage: cmake -DSOURCE_DIR=<repository> -DVERSION=<version> -P version_stated_once.cmake

string(REPLACE "." "\\." version_pattern "${VERSION}")
set(version_pattern "(^|[^0-9.])${version_pattern}([^0-9]|$)")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(copies "")
foreach(file IN LISTS files)
  if(file MATCHES "^(\\.git|build[^/]*|obj-[^/]*|debian/(tarnwick|\\.debhelper|tmp)|out|tests|fuzz/seeds|docs/pictures|sample/bulletins)/" OR file STREQUAL ".git"
     OR file MATCHES "^debian/(files|debhelper-build-stamp|[^/]*\\.substvars|[^/]*\\.debhelper(\\.log)?)$"
     OR file STREQUAL "CMakeLists.txt" OR file STREQUAL "debian/changelog")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "${version_pattern}")
  foreach(line IN LISTS lines)
    string(APPEND copies "${file}: ${line}\n")
  endforeach()
endforeach()
if(copies)
  message(FATAL_ERROR "The version ${VERSION} written out beside project():\n${copies}")
endif()
