# The 32-bit Windows build: Norvatelix.dll with plain stdcall export names and
# no MinGW runtime DLLs to ship beside it, its import libraries, and the zip
# for Windows hosts (cpack in the build folder).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "Norvatelix.dll is a 32-bit library: use cmake/mingw-i686.cmake")
endif()
include(${PROJECT_SOURCE_DIR}/cmake/exports.cmake)

set(NVX_WIN32_LIBS ws2_32 user32 gdi32 comctl32)

# Windows XP SP3 and later: the headers then declare nothing that XP lacks.
add_compile_definitions(_WIN32_WINNT=0x0501 WINVER=0x0501)

# libgcc and libstdc++ go into every module, so that the DLL and the test
# programs import only system DLLs.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static")
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")

# The .def names the decorated stdcall symbols (Name@N); --kill-at exports them
# under the plain names. The sources carry no dllexport, which would add the
# decorated names as well. The import library that ld writes beside the DLL
# binds the plain names, which a host compiled with norvatelix.h does not
# look for: it goes to a folder of its own, and the import libraries below
# are what hosts link against.
add_library(norvatelix SHARED $<TARGET_OBJECTS:nvx_objects> ${NVX_DEF_FILE})
set_target_properties(norvatelix PROPERTIES
  OUTPUT_NAME Norvatelix PREFIX "" IMPORT_PREFIX "lib"
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ld-import-library)
target_include_directories(norvatelix PUBLIC include)
target_link_options(norvatelix PRIVATE -Wl,--kill-at)
target_link_libraries(norvatelix PRIVATE ${NVX_WIN32_LIBS})
target_link_libraries(nvx_static PUBLIC ${NVX_WIN32_LIBS})

# The DLL ships stripped; its debug information stays in Norvatelix.dll.debug
# beside it, which a debugger finds through the DLL's debug link.
add_custom_command(TARGET norvatelix POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug Norvatelix.dll Norvatelix.dll.debug
  COMMAND ${CMAKE_STRIP} --strip-all Norvatelix.dll
  COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=Norvatelix.dll.debug Norvatelix.dll
  WORKING_DIRECTORY $<TARGET_FILE_DIR:norvatelix>
  VERBATIM)

# Import libraries made from the .def: each symbol is the stdcall name that a
# host compiled with norvatelix.h calls (_Downclearrecord@24), bound to the
# plain export (Downclearrecord). libNorvatelix.dll.a for the GNU linkers,
# Norvatelix.lib in the format of Microsoft's linker.
find_program(NVX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-19 llvm-dlltool-18 llvm-dlltool-17
             llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14 REQUIRED)
set(NVX_GNU_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/libNorvatelix.dll.a)
set(NVX_MS_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/Norvatelix.lib)
add_custom_command(OUTPUT ${NVX_GNU_IMPORT_LIBRARY} ${NVX_MS_IMPORT_LIBRARY}
  COMMAND ${CMAKE_DLLTOOL} --machine i386 --input-def ${NVX_DEF_FILE} --dllname Norvatelix.dll
          --kill-at --output-lib ${NVX_GNU_IMPORT_LIBRARY}
  COMMAND ${NVX_LLVM_DLLTOOL} -m i386 -d ${NVX_DEF_FILE} -D Norvatelix.dll -k
          -l ${NVX_MS_IMPORT_LIBRARY}
  DEPENDS ${NVX_DEF_FILE}
  COMMENT "Import libraries of Norvatelix.dll"
  VERBATIM)
add_custom_target(norvatelix-import-libraries ALL
                  DEPENDS ${NVX_GNU_IMPORT_LIBRARY} ${NVX_MS_IMPORT_LIBRARY})

# Norvatelix.def for hosts that make their own import library or loader: the
# exports under the names that the DLL carries.
list(JOIN NVX_EXPORTS "\n  " nvx_plain_names)
set(NVX_PLAIN_DEF ${CMAKE_BINARY_DIR}/Norvatelix.def)
file(CONFIGURE OUTPUT ${NVX_PLAIN_DEF} CONTENT "\
; The exports of Norvatelix.dll under the names that it carries: stdcall
; functions of 32-bit parameters, declared in norvatelix.h.
LIBRARY Norvatelix
EXPORTS
  ${nvx_plain_names}
")

# The zip for Windows hosts: `cpack` in the build folder makes
# Norvatelix-<version>-win32.zip.
install(FILES $<TARGET_FILE:norvatelix> ${NVX_MS_IMPORT_LIBRARY} ${NVX_GNU_IMPORT_LIBRARY}
              ${NVX_PLAIN_DEF} ${PROJECT_SOURCE_DIR}/include/norvatelix.h DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows-hosts.txt DESTINATION . RENAME README.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Norvatelix)
set(CPACK_PACKAGE_FILE_NAME Norvatelix-${PROJECT_VERSION}-win32)
include(CPack)

# The Windows-side test programs (run under Wine by scripts/test-windows).
if(NVX_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()
