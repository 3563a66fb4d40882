cmake_minimum_required(VERSION 3.25)
# Fails unless the service, as installed, turns off systemd's start limit in its [Unit]
# section: under the default (5 starts in 10 s) a burst of call-log writes leaves the
# service and then its path unit failed, and the bulletins stop until reset-failed.
# Usage: cmake -DUNIT=<tarnwick@.service> -P unit_start_limit.cmake

file(STRINGS ${UNIT} lines)
set(section "")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[(.*)\\]$")
    set(section ${CMAKE_MATCH_1})
  elseif(line MATCHES "^StartLimitIntervalSec=(.*)$")
    if(NOT section STREQUAL "Unit")
      message(FATAL_ERROR "${UNIT}: StartLimitIntervalSec= in [${section}], where systemd ignores it")
    endif()
    set(found ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT found STREQUAL "0")
  message(FATAL_ERROR "${UNIT}: no StartLimitIntervalSec=0 in [Unit] (found '${found}')")
endif()
