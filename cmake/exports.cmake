# The exports, read from the one list of them, src/api/norvatelix.def:
#   NVX_DEF_FILE           that file (each export as the compiler decorates it, Name@N)
#   NVX_EXPORTS_DECORATED  Name@N of each export, in the file's order
#   NVX_EXPORTS            the plain names, in the same order
set(NVX_DEF_FILE ${PROJECT_SOURCE_DIR}/src/api/norvatelix.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NVX_DEF_FILE})

file(STRINGS ${NVX_DEF_FILE} NVX_EXPORTS_DECORATED
     REGEX "^[ \t]*[A-Za-z_][A-Za-z0-9_]*@[0-9]+[ \t]*$")
list(TRANSFORM NVX_EXPORTS_DECORATED STRIP)
list(TRANSFORM NVX_EXPORTS_DECORATED REPLACE "@[0-9]+$" "" OUTPUT_VARIABLE NVX_EXPORTS)
if(NOT NVX_EXPORTS)
  message(FATAL_ERROR "${NVX_DEF_FILE} lists no export")
endif()
