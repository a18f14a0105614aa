# Build helpers shared by every folder.

# zolt_add_layer(NAME SOURCES <files...> DEPS <targets...>)
# A layer library with its folder as a PUBLIC include directory. While a layer
# has no sources yet it is an INTERFACE library with the same usage.
function(zolt_add_layer name)
    cmake_parse_arguments(L "" "" "SOURCES;DEPS;INCLUDES" ${ARGN})
    if(L_SOURCES)
        add_library(${name} STATIC ${L_SOURCES})
        target_include_directories(${name} PUBLIC ${L_INCLUDES})
        target_link_libraries(${name} PUBLIC ${L_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${L_INCLUDES})
        target_link_libraries(${name} INTERFACE ${L_DEPS})
    endif()
endfunction()

# zolt_add_test(NAME SOURCES... [LAUNCHER program...])
# A Qt Test executable linked with everything, run by ctest offscreen, with its
# own settings and data folders so tests never touch the user's real ones (run
# by hand, the program makes its own: tests/common/TestHome.cpp).
# The update check of a main window goes to a closed loopback port, never to
# the real server. LAUNCHER runs the test through another program (a wrapper
# that preloads a library).
function(zolt_add_test name)
    cmake_parse_arguments(T "" "" "LAUNCHER" ${ARGN})
    add_executable(${name} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE zolt zolt_testcommon zolt_testhome Qt5::Test)
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
    set(home ${CMAKE_BINARY_DIR}/testhome/${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZOLT_TEST_HOME=${home};HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;ZOLT_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZOLT_UPDATE_HOST=127.0.0.1:9"
        TIMEOUT 300)
endfunction()

# zolt_isolate_update_lock(NAME)
# A test that takes the update lock gets its own temporary folder, where the
# lock's key file lives, so it never meets another test's check.
function(zolt_isolate_update_lock name)
    set(tmp ${CMAKE_BINARY_DIR}/testhome/${name}/tmp)
    file(MAKE_DIRECTORY ${tmp})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TMPDIR=${tmp}")
endfunction()

# zolt_add_benchmark(NAME SOURCES...)
# A Google Benchmark program; built with everything, never run by ctest.
function(zolt_add_benchmark name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE zolt benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Sources of a folder, picked up as files appear.
macro(zolt_glob var)
    file(GLOB ${var} CONFIGURE_DEPENDS ${ARGN})
endmacro()
