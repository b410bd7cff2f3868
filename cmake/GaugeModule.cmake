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

# The one compile-and-link recipe behind both functions below: each source
# (the folder's, then the framework's linkage) becomes an object with the
# compiler's own list of the headers it read, so a module is rebuilt when a
# header it includes changes and only then; the objects, any EXTRA inputs
# (a resource object) and the export list are linked into <out>.
function(_gauge_link_module out id)
  cmake_parse_arguments(G "" "" "SOURCES;DEFINES;EXTRA;LINK_FLAGS" ${ARGN})
  list(TRANSFORM G_DEFINES PREPEND -D)
  set(obj_dir ${CMAKE_CURRENT_BINARY_DIR}/${id}_objects)
  set(objects)
  foreach(src IN LISTS G_SOURCES ITEMS ${GAUGE_FRAMEWORK_DIR}/module_linkage.cpp)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(RELATIVE_PATH src BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
    string(MAKE_C_IDENTIFIER "${rel}" obj_name)
    set(obj ${obj_dir}/${obj_name}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${obj_dir}
      COMMAND ${MINGW_CXX} ${GAUGE_CXX_FLAGS} ${G_DEFINES} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "Cross-compiling ${rel} for ${id}" VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  get_filename_component(out_dir ${out} DIRECTORY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${MINGW_CXX} ${GAUGE_CXX_FLAGS} -o ${out} ${objects} ${G_EXTRA}
            ${GAUGE_FRAMEWORK_DIR}/module.def ${GAUGE_LINK_FLAGS} ${G_LINK_FLAGS}
    DEPENDS ${objects} ${G_EXTRA} ${GAUGE_FRAMEWORK_DIR}/module.def
    COMMENT "Linking ${out}" VERBATIM)
endfunction()

function(add_gauge_module file_name)
  cmake_parse_arguments(G "" "ART;OUTPUT_DIR" "SOURCES" ${ARGN})
  if(NOT G_OUTPUT_DIR)
    set(G_OUTPUT_DIR ${GAUGE_DIST_DIR})
  endif()
  string(MAKE_C_IDENTIFIER "${file_name}" id)
  if(TARGET gau_${id})
    message(FATAL_ERROR "add_gauge_module(${file_name}): another folder already builds a module "
                        "of this name; every module's file name is its own")
  endif()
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

  set(out ${G_OUTPUT_DIR}/${file_name}.gau)
  _gauge_link_module(${out} ${id} SOURCES ${G_SOURCES} EXTRA ${res})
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
  string(MAKE_C_IDENTIFIER "${file_name}" id)
  set(out ${G_OUTPUT_DIR}/${file_name}.gau)
  _gauge_link_module(${out} ${id} SOURCES ${G_SOURCES} DEFINES ${G_DEFINES}
                     LINK_FLAGS ${G_LINK_FLAGS})
  add_custom_target(test_gau_${id} DEPENDS ${out})
endfunction()
