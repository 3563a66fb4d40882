cmake_minimum_required(VERSION 3.25)
# Fails unless the newest entry of debian/changelog is the version of project(): the
# package's version is the program's, and the changelog is the one place besides
# project() that must name it.
# Usage: cmake -DCHANGELOG=<debian/changelog> -DVERSION=<version> -P debian_changelog_version.cmake

file(STRINGS ${CHANGELOG} first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^tarnwick \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG} does not start with an entry of tarnwick: ${first_line}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} names ${CMAKE_MATCH_1}, project() ${VERSION}: "
                      "add a changelog entry (dch -v ${VERSION}) or correct it")
endif()
