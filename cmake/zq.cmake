# zq_library(NAME [DEPENDS FOLDER...] [PACKAGES TARGET...])
# Builds zq_NAME from src/NAME/*.cpp (a main.cpp there is its program's, not the library's).
# DEPENDS names the folders whose headers NAME includes, and so the libraries it links; PACKAGES
# the third-party libraries it uses itself. cmake/check_layers.py holds the #include lines of
# src/ to these declarations and refuses a cycle among them.
function(zq_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;PACKAGES")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(TRANSFORM arg_DEPENDS PREPEND zq_ OUTPUT_VARIABLE libraries)
  if(sources)
    add_library(zq_${name} STATIC ${sources})
    target_include_directories(zq_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zq_${name} PUBLIC ${libraries} ${arg_PACKAGES})
  else()
    add_library(zq_${name} INTERFACE)
    target_include_directories(zq_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zq_${name} INTERFACE ${libraries} ${arg_PACKAGES})
  endif()
endfunction()

# zq_program(NAME SOURCES... LINKS TARGET...): an executable and the libraries it links.
function(zq_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LINKS})
endfunction()

# zq_tool(NAME LINKS TARGET...): the companion program built from tools/NAME/*.cpp.
function(zq_tool name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/${name}/*.cpp)
  zq_program(${name} ${sources} ${ARGN})
endfunction()
