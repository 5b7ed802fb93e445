# Builds zq_<folder> from src/<folder>/*.cpp (main.cpp excluded) for every folder that has sources,
# and zq_all, an interface target that links them all as one group: the subsystems call one another
# through the Node, so the static libraries depend on each other in both directions.
function(zq_folder_libraries)
  set(libs)
  foreach(folder ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(sources)
      add_library(zq_${folder} STATIC ${sources})
      target_include_directories(zq_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
      target_link_libraries(zq_${folder} PUBLIC PkgConfig::NCURSESW PkgConfig::SODIUM PkgConfig::TELNET
                            ZLIB::ZLIB Threads::Threads)
      list(APPEND libs zq_${folder})
    endif()
  endforeach()
  add_library(zq_all INTERFACE)
  target_include_directories(zq_all INTERFACE ${CMAKE_SOURCE_DIR}/src)
  string(JOIN "," group ${libs})
  target_link_libraries(zq_all INTERFACE "$<LINK_GROUP:RESCAN,${group}>" PkgConfig::NCURSESW
                        PkgConfig::SODIUM PkgConfig::TELNET ZLIB::ZLIB Threads::Threads rt)
endfunction()
