# The 32-bit Windows build: Norvatelix.dll with plain stdcall export names and
# no MinGW runtime DLLs to ship beside it.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "Norvatelix.dll is a 32-bit library: use cmake/mingw-i686.cmake")
endif()

set(NVX_WIN32_LIBS ws2_32 user32 gdi32 comctl32)

# Windows XP SP3 and later: the headers then declare nothing that XP lacks.
add_compile_definitions(_WIN32_WINNT=0x0501 WINVER=0x0501)

# libgcc, libstdc++ and winpthread go into every module, so that the DLL and the
# test programs import only system DLLs.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static")
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")

# The .def names the decorated stdcall symbols (Name@N); --kill-at exports them
# under the plain names. The sources carry no dllexport, which would add the
# decorated names as well.
add_library(norvatelix SHARED $<TARGET_OBJECTS:nvx_objects> ${CMAKE_SOURCE_DIR}/src/api/norvatelix.def)
set_target_properties(norvatelix PROPERTIES OUTPUT_NAME Norvatelix PREFIX "" IMPORT_PREFIX "lib")
target_include_directories(norvatelix PUBLIC include)
target_link_options(norvatelix PRIVATE -Wl,--kill-at)
target_link_libraries(norvatelix PRIVATE ${NVX_WIN32_LIBS})
target_link_libraries(nvx_static PUBLIC ${NVX_WIN32_LIBS})

# The Windows-side test programs (run under Wine by scripts/test-windows).
if(NVX_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()
