# The program's table of bulletins, made of src/bulletin/bulletins.list: the one place
# that names them. A line that is not a list, a format and a lower-case file name stops
# the configure; the compiler checks that the list and the format exist.

set(bulletin_list ${PROJECT_SOURCE_DIR}/src/bulletin/bulletins.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${bulletin_list})
file(STRINGS ${bulletin_list} bulletin_lines REGEX "[^ \t]")
set(TARNWICK_BULLETIN_ENTRIES "")
foreach(line IN LISTS bulletin_lines)
  if(line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Z][A-Za-z0-9]*)[ \t]+([A-Z][A-Za-z0-9]*)[ \t]+([a-z0-9_-]+\\.[a-z0-9]+)$")
    message(FATAL_ERROR "${bulletin_list}: not a list, a format and a lower-case file name: '${line}'")
  endif()
  string(APPEND TARNWICK_BULLETIN_ENTRIES
         "    {ListKind::${CMAKE_MATCH_1}, BulletinFormat::${CMAKE_MATCH_2}, \"${CMAKE_MATCH_3}\"},\n")
endforeach()
if(NOT TARNWICK_BULLETIN_ENTRIES)
  message(FATAL_ERROR "${bulletin_list} names no bulletin")
endif()
configure_file(${PROJECT_SOURCE_DIR}/src/bulletin/bulletin_table.h.in
               ${PROJECT_BINARY_DIR}/generated/bulletin/bulletin_table.h @ONLY)
