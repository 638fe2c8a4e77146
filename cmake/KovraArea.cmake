# The engine's layers as libraries. Host and Platform are static libraries of
# their own (Platform links Host and nothing above it), so their tests link
# them alone and a call into a higher layer fails at link time. The folders
# above are object libraries gathered into the static library kovra_engine.
# Sources are found by glob so an area can grow without touching shared build
# files.
set(KOVRA_AREAS "" CACHE INTERNAL "")

function(kovra_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# A foundation layer: its own static library, linking only the layers below.
function(kovra_layer name dir)
  kovra_sources(srcs ${dir})
  add_library(kovra_${name} STATIC ${srcs})
  target_include_directories(kovra_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kovra_${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS} ${ARGN})
endfunction()

# EXCLUDE names subfolders that are layers of their own.
function(kovra_area name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  kovra_sources(srcs ${dir})
  foreach(sub ${arg_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/${sub}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(kovra_${name} OBJECT ${srcs})
  target_include_directories(kovra_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kovra_${name} PUBLIC kovra_platform Threads::Threads ZLIB::ZLIB PNG::PNG GIF::GIF JPEG::JPEG BZip2::BZip2 PkgConfig::LIBZIP PkgConfig::JSONC Freetype::Freetype PkgConfig::FONTCONFIG ${CMAKE_DL_LIBS})
  set(KOVRA_AREAS ${KOVRA_AREAS} kovra_${name} CACHE INTERNAL "")
endfunction()

function(kovra_engine_library)
  set(objs "")
  foreach(a ${KOVRA_AREAS})
    list(APPEND objs $<TARGET_OBJECTS:${a}>)
  endforeach()
  add_library(kovra_engine STATIC ${objs})
  target_include_directories(kovra_engine PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kovra_engine PUBLIC kovra_platform Threads::Threads ZLIB::ZLIB PNG::PNG GIF::GIF JPEG::JPEG BZip2::BZip2 PkgConfig::LIBZIP PkgConfig::JSONC Freetype::Freetype PkgConfig::FONTCONFIG ${CMAKE_DL_LIBS})
endfunction()
