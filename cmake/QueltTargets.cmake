# One static library per source folder, one GoogleTest binary per library.
# Sources are globbed so adding a file to a folder needs no CMake edit.

set(QUELT_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# The heavy translation units (Beast over TLS) take about 2 GB each; a pool
# keeps parallel jobs within the machine's memory.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS heavy_compile=6)

function(quelt_common_options target)
  target_compile_options(${target} PRIVATE ${QUELT_WARNINGS})
  # Clones in other folders still hit the compiler cache.
  target_compile_options(${target} PRIVATE "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
endfunction()

# quelt_add_library(<name> [DIRS <folders...>] [EXCLUDE <folders...>] [DEPS <targets...>] [HEAVY <files...>])
# DIRS defaults to the calling folder; each is globbed recursively, so a
# library whose folder holds other libraries names its own sub-folders or
# excludes theirs.
# HEAVY files (relative to the calling folder) compile in the memory pool.
function(quelt_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS;HEAVY" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ".")
  endif()
  set(sources "")
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(x IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${x}/")
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # The glob of "." yields ".../src/x/./f.cpp"; without the "./" the HEAVY
  # paths below match and those files are not compiled a second time.
  list(TRANSFORM sources REPLACE "/\\./" "/")
  if(NOT sources)
    # A folder whose code has not come yet still offers its target.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  # Ninja pools are a target property, so the heavy files build as an object
  # library of their own that sits in the pool, linked into this one.
  set(heavy "")
  foreach(f IN LISTS ARG_HEAVY)
    list(APPEND heavy "${CMAKE_CURRENT_SOURCE_DIR}/${f}")
  endforeach()
  if(heavy)
    list(REMOVE_ITEM sources ${heavy})
    add_library(${name}_heavy OBJECT ${heavy})
    target_include_directories(${name}_heavy PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name}_heavy PUBLIC ${ARG_DEPS})
    quelt_common_options(${name}_heavy)
    set_property(TARGET ${name}_heavy PROPERTY JOB_POOL_COMPILE heavy_compile)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(heavy)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${name}_heavy>)
  endif()
  quelt_common_options(${name})
endfunction()

# quelt_add_test(<name> [DIRS <folders...>] DEPS <targets...> [XVFB] [HEAVY])
# A test marked XVFB runs under xvfb-run so it has a display and a GL context;
# one marked HEAVY (Beast over TLS in its sources) compiles in the memory pool.
function(quelt_add_test name)
  cmake_parse_arguments(ARG "XVFB;HEAVY" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ".")
  endif()
  set(sources "")
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  quelt_common_options(${name})
  if(ARG_HEAVY)
    set_property(TARGET ${name} PROPERTY JOB_POOL_COMPILE heavy_compile)
  endif()
  if(ARG_XVFB)
    find_program(XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${name}
      COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;LIBGL_ALWAYS_SOFTWARE=1"
    TIMEOUT 600)
endfunction()
