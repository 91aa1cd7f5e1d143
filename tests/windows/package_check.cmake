# Makes the Windows package of a build folder (cpack -G ZIP) in a scratch
# folder, unpacks it, and checks what a user gets: the three programs and the
# sample maker, which need no DLL that Windows does not ship, the README, the
# licence and the manual pages as HTML in their Windows form, linked to one
# another, with no word of a POSIX host in them and command lines that wrap;
# the README and the licence with CR LF line ends, the README written for the
# command prompt, and every file it names. (readme_session.cmake runs the
# README's command lines.)
#   cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DSCRATCH=<folder> -DOBJDUMP=<objdump>
#         -DVERSION=<x.y.z> -P package_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/unpack_package.cmake)

set(expected haldup-a.exe haldup-b.exe haldup-c.exe make_image.exe README.txt LICENSE.txt
    manual/haldup.html manual/haldup-a.html manual/haldup-b.html manual/haldup-c.html)
file(GLOB pictures RELATIVE ${SOURCE} ${SOURCE}/docs/*.png)
list(APPEND expected ${pictures})
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${package} ${package}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${found}\ninstead of\n  ${expected}")
endif()

# Windows' own DLLs; the C++ run-time, libgcc and winpthread are linked in.
set(system_dlls KERNEL32.dll msvcrt.dll ADVAPI32.dll ntdll.dll USER32.dll SHELL32.dll)
foreach(program haldup-a haldup-b haldup-c make_image)
  execute_process(COMMAND ${OBJDUMP} -p ${package}/${program}.exe OUTPUT_VARIABLE headers
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
  if(NOT dlls)
    message(FATAL_ERROR "${program}.exe names no DLL: is it a Windows program?")
  endif()
  foreach(line ${dlls})
    string(REPLACE "DLL Name: " "" dll "${line}")
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${program}.exe needs ${dll}, which Windows does not ship")
    endif()
  endforeach()
endforeach()

foreach(page haldup-a haldup-b haldup-c)
  file(READ ${package}/manual/${page}.html html)
  string(TOUPPER ${page} title)
  if(NOT html MATCHES "<title>${title}\\(1\\)</title>")
    message(FATAL_ERROR "manual/${page}.html has no title ${title}(1)")
  endif()
  if(NOT html MATCHES "href=\"haldup[-a-c]*\\.html\"")
    message(FATAL_ERROR "manual/${page}.html links to no other page of the package")
  endif()
endforeach()

# Text files as Windows' editors show them: every line ends in CR LF. The
# bytes are looked at in hexadecimal, one byte to an item.
foreach(text README.txt LICENSE.txt)
  file(READ ${package}/${text} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REPLACE "0d 0a " "" bare "${bytes}")
  string(FIND "${bare}" "0a " lf)
  string(FIND "${bare}" "0d " cr)
  if(NOT lf EQUAL -1 OR NOT cr EQUAL -1 OR bytes STREQUAL bare)
    message(FATAL_ERROR "${text} has a line that does not end in CR LF")
  endif()
endforeach()

# Every file the README names in the package's folders is there, and every
# picture and page of the package is named.
file(READ ${package}/README.txt readme)
string(REGEX MATCHALL "(docs|manual)\\\\[-a-z0-9_.]*[a-z0-9]" named "${readme}")
list(REMOVE_DUPLICATES named)
list(TRANSFORM named REPLACE "\\\\" "/")
foreach(file ${named})
  if(NOT EXISTS ${package}/${file})
    message(FATAL_ERROR "the README names ${file}, which the package does not hold")
  endif()
endforeach()
foreach(file ${found})
  if(file MATCHES "^(docs|manual)/" AND NOT file IN_LIST named)
    message(FATAL_ERROR "the package holds ${file}, which the README does not name")
  endif()
endforeach()

# The README speaks of the command prompt only: none of a POSIX shell's
# quoting, substitutions and commands, nor Debian's tools. Its command lines
# are the indented lines (after "> " for a line typed at the prompt).
string(TOLOWER "${readme}" lowered)
foreach(word "apt-get" "python3" "'*" "\"*" "$(" "file(1)" "sudo" "/usr/" "/dev/" "~/" "$ " ".sh")
  string(FIND "${lowered}" "${word}" at)
  if(NOT at EQUAL -1)
    string(SUBSTRING "${readme}" ${at} 60 context)
    message(FATAL_ERROR "README.txt holds ${word}, which is no word of the command prompt: ...${context}")
  endif()
endforeach()
string(REGEX MATCHALL "\n    (> )?[^ \r\n]+" commands "${readme}")
foreach(command ${commands})
  string(REGEX REPLACE "^\n    (> )?" "" command "${command}")
  if(command MATCHES "^(convert|python|file|ls|rm|cp|mv|cat|sh|bash|od|identify|make|cmake)$")
    message(FATAL_ERROR "README.txt runs ${command}, which is no command of the command prompt (or another there)")
  endif()
endforeach()
if(NOT readme MATCHES "%ERRORLEVEL%" OR NOT readme MATCHES "\n    > [^\r\n]*\\*1 "
   OR NOT readme MATCHES "\n    py -c " OR NOT readme MATCHES "\n    magick ")
  message(FATAL_ERROR "README.txt does not show %ERRORLEVEL%, an unquoted *1, py and magick")
endif()
# Its lines that make an image are those of README.md, whose lines the Linux
# build's tests run, as the command prompt writes them: Python's code the
# same, ImageMagick's arguments the same with ( and ) as they are.
file(READ ${SOURCE}/README.md linux_readme)
foreach(text readme linux_readme)
  string(REPLACE ";" "<semicolon>" ${text}_lines "${${text}}")
  string(REPLACE "\r\n" "\n" ${text}_lines "${${text}_lines}")
endforeach()
string(REGEX MATCHALL "\n    (py -c \"[^\"\n]*\\.save\\([^\"\n]*\"|magick [^\n]*)" making "${readme_lines}")
if(NOT making)
  message(FATAL_ERROR "README.txt shows no line that makes an image with py or magick")
endif()
foreach(line ${making})
  string(REGEX REPLACE "^\n    " "" line "${line}")
  if(line MATCHES "^py -c (.*)$")
    set(linux "python3 -c ${CMAKE_MATCH_1}")
  else()
    string(REGEX REPLACE "^magick " "convert " linux "${line}")
    string(REPLACE " ( " " \\( " linux "${linux}")
    string(REPLACE " ) " " \\) " linux "${linux}")
  endif()
  string(FIND "${linux_readme_lines}" "${linux}" at)
  if(at EQUAL -1)
    string(REPLACE "<semicolon>" ";" line "${line}")
    message(FATAL_ERROR "README.txt's line\n  ${line}\nis no line of README.md as the command prompt writes it")
  endif()
endforeach()

string(FIND "${readme}" "\n    > make_image " first_line)
string(FIND "${readme}" "\n    > haldup" first_run)
if(first_line EQUAL -1 OR first_line GREATER first_run)
  message(FATAL_ERROR "README.txt's first command does not make the sample image")
endif()

# The Windows pages say what holds on Windows: nothing that only a POSIX host
# has, and how a batch file reads the exit status.
foreach(page haldup haldup-a haldup-b haldup-c)
  file(READ ${package}/manual/${page}.html html)
  string(REGEX REPLACE "<[^>]*>" "" text "${html}")
  string(REGEX REPLACE "&#x(2010|2011|2212);|&minus;|&#45;" "-" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(TOLOWER "${text}" text)
  foreach(word "/dev/" "umask" "setsid" "update-alternatives" "the shell" "sigint" "ulimit" "xargs" "/tmp"
               "debian" "apt-get" "python3-pil" "file(1)")
    string(FIND "${text}" "${word}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${text}" ${at} 80 context)
      message(FATAL_ERROR "manual/${page}.html names ${word}, which Windows does not have or need: ...${context}")
    endif()
  endforeach()
  # Command lines of 300 characters and more wrap at the window's edge
  # instead of running off it.
  if(NOT html MATCHES "<style>[^<]*pre {[^}]*white-space: pre-wrap;[^}]*overflow-wrap: anywhere;")
    message(FATAL_ERROR "manual/${page}.html lets its command lines run off the window's right edge")
  endif()
  foreach(word "errorlevel" "cmd.exe")
    string(FIND "${text}" "${word}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "manual/${page}.html does not name ${word}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
