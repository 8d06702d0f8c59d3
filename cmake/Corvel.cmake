# Helpers that keep the build layout data-driven: adding a source file to a
# folder needs no edit here.

set(CORVEL_WARNINGS -Wall -Wextra)
set(CORVEL_ALL_LIBRARIES "" CACHE INTERNAL "")

if(CORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# corvel_library(NAME DIR dir [SUBDIRS dirs...] DEPS deps...)
# Builds corvel_NAME from the .cpp files of DIR (and SUBDIRS), not recursing,
# so nested folders that are libraries of their own stay apart.
function(corvel_library name)
  cmake_parse_arguments(ARG "" "DIR" "SUBDIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(d ${ARG_DIR} ${ARG_SUBDIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.h)
    list(APPEND sources ${found})
  endforeach()
  # A folder's main.cpp is its program's, never its library's.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(target corvel_${name})
  set(has_cpp FALSE)
  foreach(s ${sources})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_options(${target} PRIVATE ${CORVEL_WARNINGS})
    if(CORVEL_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  set(CORVEL_ALL_LIBRARIES ${CORVEL_ALL_LIBRARIES} ${target} CACHE INTERNAL "")
  set_property(GLOBAL APPEND PROPERTY CORVEL_LIBRARY_DIRS "${name}|${ARG_DIR}")
endfunction()
