cmake_minimum_required(VERSION 3.25)
# Fails when the README's path for a sysop, from its top to the end of "Removing", takes
# more than 300 lines: what else there is to say goes in a page of docs/, linked.
# Usage: cmake -DSOURCE_DIR=<repository> -P readme_sysop_path.cmake

set(most_lines 300)
file(READ ${SOURCE_DIR}/README.md text)
string(FIND "${text}" "\n## Removing\n" removing)
if(removing EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"## Removing\"")
endif()
math(EXPR after "${removing} + 1")
string(SUBSTRING "${text}" ${after} -1 rest)
string(FIND "${rest}" "\n## " next)
if(next EQUAL -1)
  set(path "${text}")
else()
  math(EXPR end "${after} + ${next} + 1")
  string(SUBSTRING "${text}" 0 ${end} path)
endif()
# Its lines: the line ends it holds.
string(REGEX REPLACE "[^\n]" "" line_ends "${path}")
string(LENGTH "${line_ends}" lines)
if(lines GREATER most_lines)
  message(FATAL_ERROR "README.md: the sysop's path takes ${lines} lines, more than ${most_lines}; move what is not on it to docs/")
endif()
