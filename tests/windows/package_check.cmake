# Makes the Windows package of a build folder (cpack -G ZIP) in a scratch
# folder, unpacks it, and checks what a user gets: the three programs, which
# need no DLL that Windows does not ship, the README, the licence and the
# manual pages as HTML in their Windows form, linked to one another, with no
# word of a POSIX host in them; the README and the licence with CR LF line
# ends, and every picture the README shows.
#   cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DSCRATCH=<folder> -DOBJDUMP=<objdump>
#         -DVERSION=<x.y.z> -P package_check.cmake
cmake_minimum_required(VERSION 3.25)
set(name haldup-${VERSION}-win64)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND cpack -G ZIP --config ${BUILD}/CPackConfig.cmake -B ${SCRATCH}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS ${SCRATCH}/${name}.zip)
  message(FATAL_ERROR "cpack made no ${name}.zip:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${name}.zip WORKING_DIRECTORY ${SCRATCH}
                COMMAND_ERROR_IS_FATAL ANY)

set(expected haldup-a.exe haldup-b.exe haldup-c.exe README.md LICENSE.txt
    manual/haldup.html manual/haldup-a.html manual/haldup-b.html manual/haldup-c.html)
file(GLOB pictures RELATIVE ${SOURCE} ${SOURCE}/docs/*.png)
list(APPEND expected ${pictures})
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${SCRATCH}/${name} ${SCRATCH}/${name}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${found}\ninstead of\n  ${expected}")
endif()

# Windows' own DLLs; the C++ run-time, libgcc and winpthread are linked in.
set(system_dlls KERNEL32.dll msvcrt.dll ADVAPI32.dll ntdll.dll USER32.dll SHELL32.dll)
foreach(program haldup-a haldup-b haldup-c)
  execute_process(COMMAND ${OBJDUMP} -p ${SCRATCH}/${name}/${program}.exe OUTPUT_VARIABLE headers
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
  file(READ ${SCRATCH}/${name}/manual/${page}.html html)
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
foreach(text README.md LICENSE.txt)
  file(READ ${SCRATCH}/${name}/${text} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REPLACE "0d 0a " "" bare "${bytes}")
  string(FIND "${bare}" "0a " lf)
  string(FIND "${bare}" "0d " cr)
  if(NOT lf EQUAL -1 OR NOT cr EQUAL -1 OR bytes STREQUAL bare)
    message(FATAL_ERROR "${text} has a line that does not end in CR LF")
  endif()
endforeach()

# Every file the README links to or shows is in the package.
file(READ ${SCRATCH}/${name}/README.md readme)
# (The link texts go first: a bracket would hold a CMake list together.)
string(REGEX REPLACE "\\[[^]]*\\]\\(" "LINK(" readme "${readme}")
string(REGEX MATCHALL "LINK\\([^)#][^)]*\\)" links "${readme}")
if(NOT links)
  message(FATAL_ERROR "the README links to no file: has its form changed?")
endif()
foreach(link ${links})
  string(REGEX REPLACE "^LINK\\((.*)\\)$" "\\1" target "${link}")
  if(NOT target MATCHES "^[a-z]+:" AND NOT EXISTS ${SCRATCH}/${name}/${target})
    message(FATAL_ERROR "the README links to ${target}, which the package does not hold")
  endif()
endforeach()

# The Windows pages say what holds on Windows: nothing that only a POSIX host
# has, and how a batch file reads the exit status.
foreach(page haldup haldup-a haldup-b haldup-c)
  file(READ ${SCRATCH}/${name}/manual/${page}.html html)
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
