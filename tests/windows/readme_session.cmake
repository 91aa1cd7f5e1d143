# Runs the Windows package's README as a user at the command prompt would: in
# the unpacked package, with nothing but its files, every line the README
# shows after "> " is run in order by Wine's cmd.exe, and what each shows is
# held to the lines the README prints under it. The batch file the README
# gives is saved under its name before the lines run, so it meets the copy
# step where the README puts it. The sizes the README gives for its results
# are read from their headers, and its line that shows what a BMP is runs on
# the sample.
#   cmake -DBUILD=<build folder> -DSCRATCH=<folder> -DVERSION=<x.y.z> -DPYTHON=<python3>
#         -DWINE_RUN=<tools/wine-run.sh> -DWINE_PREFIX=<prefix> -P readme_session.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/unpack_package.cmake)

# The README's lines as a CMake list: its own ; [ and ] are held as
# placeholders until a line is written out again.
file(READ ${package}/README.txt readme)
string(REPLACE "\r\n" "\n" readme "${readme}")
string(REPLACE "\n" " " prose "${readme}")
string(REPLACE ";" "<semicolon>" readme "${readme}")
string(REPLACE "[" "<open>" readme "${readme}")
string(REPLACE "]" "<close>" readme "${readme}")
string(REPLACE "\n" ";" lines "${readme}")
function(restore var text)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# The commands (after "> "), each with the lines shown under it; the batch
# file: the indented lines after the paragraph that names it.
set(count 0)
set(in_command OFF)
set(batch_name "")
set(batch_state none)  # none -> named -> lines -> done
foreach(line IN LISTS lines)
  if(batch_state STREQUAL "none" AND line MATCHES "Save these lines as ([-a-z0-9_]+)\\.cmd")
    set(batch_name ${CMAKE_MATCH_1})
    set(batch_state named)
  elseif(batch_state STREQUAL "named" AND line MATCHES "^    ")
    set(batch_state lines)
  elseif(batch_state STREQUAL "lines" AND NOT line MATCHES "^    ")
    set(batch_state done)
  endif()
  if(batch_state STREQUAL "lines")
    string(SUBSTRING "${line}" 4 -1 text)
    restore(text "${text}")
    string(APPEND batch "${text}\r\n")
    continue()
  endif()
  if(line MATCHES "^    > (.*)$")
    math(EXPR count "${count} + 1")
    restore(command_${count} "${CMAKE_MATCH_1}")
    set(shown_${count} "")
    set(in_command ON)
  elseif(in_command AND line MATCHES "^    (.*)$")
    string(STRIP "${CMAKE_MATCH_1}" text)
    restore(text "${text}")
    list(APPEND shown_${count} "${text}")
  else()
    set(in_command OFF)
  endif()
endforeach()
if(count EQUAL 0 OR NOT batch_name OR NOT batch)
  message(FATAL_ERROR "README.txt shows no command lines or no batch file: has its form changed?")
endif()
file(WRITE ${package}/${batch_name}.cmd "${batch}")

# One batch file runs the commands as typed at the prompt, each followed by
# a line of its own that marks where its text ends (echo leaves
# %ERRORLEVEL% as the command left it). The README's batch file is called,
# so that the session goes on after it.
set(session "@echo off\r\n")
set(copied OFF)
set(batch_run OFF)
foreach(i RANGE 1 ${count})
  set(command "${command_${i}}")
  if(command STREQUAL "copy haldup-b.exe haldup.exe")
    set(copied ON)
  endif()
  if(command MATCHES "^${batch_name}( |$)")
    if(NOT copied)
      message(FATAL_ERROR "README.txt runs ${batch_name} before the copy step that names haldup")
    endif()
    set(batch_run ON)
    set(command "call ${command}")
  endif()
  string(APPEND session "${command}\r\necho.\r\necho @@ ${i}\r\n")
endforeach()
if(NOT batch_run)
  message(FATAL_ERROR "README.txt never runs its batch file ${batch_name}.cmd")
endif()
file(WRITE ${package}/session.cmd "${session}")

execute_process(COMMAND bash ${WINE_RUN} ${WINE_PREFIX} cmd /c session.cmd
                WORKING_DIRECTORY ${package} TIMEOUT 300
                OUTPUT_FILE ${SCRATCH}/session.txt ERROR_FILE ${SCRATCH}/session.txt
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Wine's cmd ran the README's lines with status ${status}")
endif()

# What a console shows of each command's text: each line from its last
# carriage return on (the progress texts of editions B and C go back to
# column 1), blanks at either end and empty lines left out.
file(READ ${SCRATCH}/session.txt text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" output "${text}")
set(i 1)
set(seen "")
foreach(line IN LISTS output)
  if(line STREQUAL "@@ ${i}")
    set(seen_${i} "${seen}")
    set(seen "")
    math(EXPR i "${i} + 1")
    continue()
  endif()
  string(REGEX REPLACE "^.*\r" "" line "${line}")
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "")
    restore(line "${line}")
    list(APPEND seen "${line}")
  endif()
endforeach()
if(NOT i GREATER count)
  message(FATAL_ERROR "the session stopped after the README's line ${i}, `${command_${i}}`:\n${text}")
endif()

foreach(i RANGE 1 ${count})
  # Wine's copy does not print Windows' "1 file(s) copied."; what the copy
  # did shows when the batch file runs the name it gave.
  if(command_${i} MATCHES "^copy ")
    continue()
  endif()
  set(expected "${shown_${i}}")
  set(got "${seen_${i}}")
  list(LENGTH expected n_expected)
  list(LENGTH got n_got)
  set(same ON)
  if(NOT n_expected EQUAL n_got)
    set(same OFF)
  elseif(n_expected GREATER 0)
    math(EXPR last "${n_expected} - 1")
    foreach(k RANGE ${last})
      list(GET expected ${k} want)
      list(GET got ${k} have)
      # Without a console, edition A's progress texts stand side by side on
      # one line (its carriage returns go to the console only): the console
      # shows the last of them.
      string(REGEX REPLACE "^([0-9]+% )+" "" have_last "${have}")
      if(NOT have STREQUAL want AND NOT have_last STREQUAL want)
        set(same OFF)
      endif()
    endforeach()
  endif()
  if(NOT same)
    string(REPLACE ";" "\n    " expected "${expected}")
    string(REPLACE ";" "\n    " got "${got}")
    message(FATAL_ERROR "README.txt's line `${command_${i}}` shows\n    ${got}\ninstead of\n    ${expected}")
  endif()
endforeach()

# The line that shows what a BMP is, run by the build machine's Python on
# the sample (Windows' py runs the same code), shows the kind the programs read.
string(REGEX MATCH "\n    py -c \"([^\"\n]*print\\([^\"\n]*)\" photo\\.bmp\n" check "${readme}")
set(code "${CMAKE_MATCH_1}")
if(NOT code)
  message(FATAL_ERROR "README.txt shows no line that prints what photo.bmp is")
endif()
if(NOT command_1 MATCHES "^make_image ([0-9]+) ([0-9]+) ([-a-z]+\\.bmp)$")
  message(FATAL_ERROR "README.txt's first line, `${command_1}`, makes no sample")
endif()
set(want "offset 1078 header 40 width ${CMAKE_MATCH_1} height ${CMAKE_MATCH_2} bits 8 compression 0")
restore(code "${code}")
execute_process(COMMAND ${PYTHON} -c "${code}" ${CMAKE_MATCH_3} WORKING_DIRECTORY ${package}
                OUTPUT_VARIABLE shown ERROR_VARIABLE shown OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT shown STREQUAL want)
  message(FATAL_ERROR "README.txt's check of a BMP shows\n  ${shown}\nfor the sample, not\n  ${want}")
endif()

# The sizes the README gives its results ("half.bmp is the sample halved
# (64 x 48)") are those in the results' headers.
string(REGEX MATCHALL "([-a-z]+\\.bmp) (is|the) [^(.]*\\(([0-9]+) x ([0-9]+)\\)" claims "${prose}")
if(NOT claims)
  message(FATAL_ERROR "README.txt gives no size of a result: has its form changed?")
endif()
foreach(claim IN LISTS claims)
  string(REGEX MATCH "^([-a-z]+\\.bmp) .*\\(([0-9]+) x ([0-9]+)\\)$" claim "${claim}")
  set(file ${CMAKE_MATCH_1})
  set(size "${CMAKE_MATCH_2} x ${CMAKE_MATCH_3}")
  if(NOT EXISTS ${package}/${file})
    message(FATAL_ERROR "README.txt gives the size of ${file}, which the session did not make")
  endif()
  file(READ ${package}/${file} header HEX OFFSET 18 LIMIT 8)
  set(fields)
  foreach(at 0 8)
    string(SUBSTRING "${header}" ${at} 8 h)
    string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" h "${h}")
    math(EXPR v "${h}")
    list(APPEND fields ${v})
  endforeach()
  list(JOIN fields " x " found)
  if(NOT found STREQUAL size)
    message(FATAL_ERROR "README.txt gives ${file} as ${size}; it is ${found}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
