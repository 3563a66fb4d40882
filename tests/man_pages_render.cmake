cmake_minimum_required(VERSION 3.25)
# Fails when a manual page renders fewer words than it holds: a word of quoted text that
# is also a macro's name ("No", say) is taken for that macro and vanishes from the page.
# Each phrase is counted in the page's source and in its rendered text.
# Usage: cmake -DRENDERER=<mandoc or man> -DPAGE=<page.1> -P man_pages_render.cmake

set(phrases "No such file or directory")
if(RENDERER MATCHES "mandoc$")
  set(render ${RENDERER} -T utf8 ${PAGE})
else()
  set(render ${RENDERER} --warnings -l ${PAGE})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${render}
                OUTPUT_VARIABLE rendered RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PAGE} did not render: ${status}")
endif()
# Bold and underlined letters come as overstrikes: a character, a backspace, the letter.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" rendered "${rendered}")
string(REGEX REPLACE "[ \t\r\n]+" " " rendered "${rendered}")
file(READ ${PAGE} source)
string(REPLACE "\\&" "" source "${source}")
string(REGEX REPLACE "[ \t\r\n]+" " " source "${source}")

function(count_of phrase text out)
  string(REPLACE "${phrase}" "\n" marked "${text}")
  string(REGEX REPLACE "[^\n]" "" marked "${marked}")
  string(LENGTH "${marked}" count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

foreach(phrase IN LISTS phrases)
  count_of("${phrase}" "${source}" written)
  count_of("${phrase}" "${rendered}" shown)
  if(NOT written EQUAL shown)
    message(FATAL_ERROR "${PAGE}: \"${phrase}\" written ${written} times, rendered ${shown} times")
  endif()
endforeach()
