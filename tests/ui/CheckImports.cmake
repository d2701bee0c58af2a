# Fails unless EXE imports only DLLs that Windows always loads from its own
# folder (so a DLL planted beside the downloaded tool is never loaded in
# their place) and is built with ASLR and DEP.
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

foreach(flag DYNAMIC_BASE NX_COMPAT)
  string(FIND "${headers}" "${flag}" found)
  if(found EQUAL -1)
    message(SEND_ERROR "${EXE} is built without ${flag}")
  endif()
endforeach()
