# Fails unless EXE imports only DLLs that Windows always loads from its own
# folder (so a DLL planted beside the downloaded tool is never loaded in
# their place), is built with ASLR and DEP and is terminal-server aware, and
# that its PE header asks for Windows 7 (6.1): the imports need Vista or
# later, so an older system must refuse the program rather than miss an
# entry point.
# cmake -DOBJDUMP=<objdump> -DEXE=<exe> -P CheckImports.cmake
set(allowed kernel32.dll user32.dll gdi32.dll advapi32.dll setupapi.dll ws2_32.dll
            msvcrt.dll comctl32.dll shell32.dll ole32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${EXE}
                OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed (${status})")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" entries "${headers}")
if(NOT entries)
  message(FATAL_ERROR "no imported DLLs found in ${EXE}: the check itself is broken")
endif()
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "DLL Name: *" "" dll "${entry}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(FIND allowed "${dll}" index)
  if(index EQUAL -1)
    message(SEND_ERROR "${EXE} imports ${dll}, which Windows may look for beside the program")
  else()
    message(STATUS "imports ${dll}")
  endif()
endforeach()

# objdump's name of each header field, and the value it must have.
set(header_fields
    MajorOSystemVersion 6   MinorOSystemVersion 1
    MajorSubsystemVersion 6 MinorSubsystemVersion 1)
while(header_fields)
  list(POP_FRONT header_fields field value)
  if(NOT headers MATCHES "\n${field}[ \t]+([0-9]+)\n")
    message(SEND_ERROR "${OBJDUMP} -p shows no ${field}: the check itself is broken")
  elseif(NOT CMAKE_MATCH_1 EQUAL value)
    message(SEND_ERROR "${EXE} has ${field} ${CMAKE_MATCH_1}, not ${value}")
  endif()
endwhile()

# ASLR, DEP, and terminal-server aware (else Windows redirects the program's
# view of its folders and registry in a Remote Desktop session).
foreach(flag DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE)
  string(FIND "${headers}" "${flag}" found)
  if(found EQUAL -1)
    message(SEND_ERROR "${EXE} is built without ${flag}")
  endif()
endforeach()
