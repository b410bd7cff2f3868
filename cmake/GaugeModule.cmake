# Cross-compiles gauge modules (.gau, PE32 DLLs) with MinGW from the same
# configure that builds the native tools.
#
#   add_gauge_module(<file name> ART <artwork name> SOURCES <files>...
#                    [OUTPUT_DIR <dir>])
#
# The module's bitmaps are drawn at build time by `artgen <artwork name>`
# into the build tree and bound by the folder's resources.rc. The result is
# ${GAUGE_DIST_DIR}/<file name>.gau, one of the shipped modules, or, with
# OUTPUT_DIR, <dir>/<file name>.gau, a module that is not shipped (the
# documentation's example).

find_program(MINGW_CXX i686-w64-mingw32-g++ REQUIRED)
find_program(MINGW_WINDRES i686-w64-mingw32-windres REQUIRED)

set(GAUGE_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(GAUGE_FRAMEWORK_DIR ${PROJECT_SOURCE_DIR}/framework)
file(GLOB GAUGE_FRAMEWORK_FILES CONFIGURE_DEPENDS
     ${GAUGE_FRAMEWORK_DIR}/*.h ${GAUGE_FRAMEWORK_DIR}/*.cpp
     ${GAUGE_FRAMEWORK_DIR}/*.def)

# Pentium-class code with x87 floating point only; no runtime start-up, no
# exceptions, RTTI, unwind tables, stack protector or thread-safe statics:
# a module is static data plus a few stdcall functions.
set(GAUGE_CXX_FLAGS
    -std=c++20 -O2 -march=pentium -mfpmath=387 -mno-sse -mno-mmx
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics
    -fno-ident -ffunction-sections -fdata-sections
    ${GH_WARNING_FLAGS} -Werror
    -I${PROJECT_SOURCE_DIR})
set(GAUGE_LINK_FLAGS
    -shared -nostdlib -static-libgcc -Wl,--no-insert-timestamp
    -Wl,-e,_module_entry@12 -Wl,--subsystem,windows:4.0
    -Wl,--major-os-version,4,--minor-os-version,0
    -Wl,--image-base,0x10000000 -Wl,--gc-sections
    -lmsvcrt -luser32 -lgcc)

set_property(GLOBAL PROPERTY GAUGE_MODULE_FILES "")

function(add_gauge_module file_name)
  cmake_parse_arguments(G "" "ART;OUTPUT_DIR" "SOURCES" ${ARGN})
  if(NOT G_OUTPUT_DIR)
    set(G_OUTPUT_DIR ${GAUGE_DIST_DIR})
  endif()
  string(MAKE_C_IDENTIFIER "${file_name}" id)
  set(art_dir ${CMAKE_CURRENT_BINARY_DIR}/art)
  set(art_stamp ${art_dir}/.stamp)
  add_custom_command(
    OUTPUT ${art_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${art_dir}
    COMMAND $<TARGET_FILE:artgen> ${G_ART} ${art_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${art_stamp}
    DEPENDS artgen
    COMMENT "Drawing artwork for ${file_name}" VERBATIM)

  set(rc ${CMAKE_CURRENT_SOURCE_DIR}/resources.rc)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${id}_resources.o)
  add_custom_command(
    OUTPUT ${res}
    COMMAND ${MINGW_WINDRES} --include-dir ${art_dir} -i ${rc} -o ${res}
    DEPENDS ${art_stamp} ${rc}
    COMMENT "Binding bitmaps of ${file_name}" VERBATIM)

  set(sources)
  foreach(s IN LISTS G_SOURCES)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${s})
  endforeach()
  file(GLOB local_headers CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${PROJECT_SOURCE_DIR}/instruments/*/*/*.h)

  set(out ${G_OUTPUT_DIR}/${file_name}.gau)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${G_OUTPUT_DIR}
    COMMAND ${MINGW_CXX} ${GAUGE_CXX_FLAGS} -o ${out}
            ${sources} ${GAUGE_FRAMEWORK_DIR}/module_linkage.cpp ${res}
            ${GAUGE_FRAMEWORK_DIR}/module.def ${GAUGE_LINK_FLAGS}
    DEPENDS ${sources} ${res} ${GAUGE_FRAMEWORK_FILES} ${local_headers}
    COMMENT "Cross-compiling ${file_name}.gau" VERBATIM)
  add_custom_target(gau_${id} ALL DEPENDS ${out})
  if(G_OUTPUT_DIR STREQUAL GAUGE_DIST_DIR)
    set_property(GLOBAL APPEND PROPERTY GAUGE_MODULE_FILES ${out})
    set_property(GLOBAL APPEND PROPERTY GAUGE_MODULE_TARGETS gau_${id})
  endif()
endfunction()

# A test-only module without artwork or resources, written into
# OUTPUT_DIR (never into the dist directory):
#
#   add_test_gauge_module(<file name> OUTPUT_DIR <dir> SOURCES <files>...
#                         [DEFINES <NAME=value>...] [LINK_FLAGS <flags>...])
#
# DEFINES become -D options (one source built several ways); LINK_FLAGS
# come last on the link line (e.g. another image base). The target is
# test_gau_<file name>.
function(add_test_gauge_module file_name)
  cmake_parse_arguments(G "" "OUTPUT_DIR" "SOURCES;LINK_FLAGS;DEFINES" ${ARGN})
  list(TRANSFORM G_DEFINES PREPEND -D)
  string(MAKE_C_IDENTIFIER "${file_name}" id)
  set(sources)
  foreach(s IN LISTS G_SOURCES)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${s})
  endforeach()
  set(out ${G_OUTPUT_DIR}/${file_name}.gau)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${G_OUTPUT_DIR}
    COMMAND ${MINGW_CXX} ${GAUGE_CXX_FLAGS} ${G_DEFINES} -o ${out}
            ${sources} ${GAUGE_FRAMEWORK_DIR}/module_linkage.cpp
            ${GAUGE_FRAMEWORK_DIR}/module.def ${GAUGE_LINK_FLAGS} ${G_LINK_FLAGS}
    DEPENDS ${sources} ${GAUGE_FRAMEWORK_FILES}
    COMMENT "Cross-compiling test module ${file_name}.gau" VERBATIM)
  add_custom_target(test_gau_${id} DEPENDS ${out})
endfunction()
