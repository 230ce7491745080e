# One OBJECT library per module, made of every source file below src/<module>/.
set(VB_MODULES "")

function(vb_configure_target target)
  target_compile_options(${target} PRIVATE ${VB_WARNINGS} -fno-semantic-interposition)
  # g++ gives the static locals of inline functions and templates STB_GNU_UNIQUE binding, which makes
  # the loader keep the library mapped for good: without it a host's dlclose unloads the library.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  target_compile_definitions(${target} PRIVATE VB_BUILDING_LIBRARY)
endfunction()

function(vb_module name)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.c)
  add_library(vb_${name} OBJECT ${_src})
  target_include_directories(vb_${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARGN)
    target_link_libraries(vb_${name} PUBLIC vb_${dep})
  endforeach()
  target_link_libraries(vb_${name} PUBLIC Threads::Threads)
  vb_configure_target(vb_${name})
  set(VB_MODULES ${VB_MODULES} ${name} PARENT_SCOPE)
endfunction()

# A test executable of one module: every tests/<module>/*.cpp with the shared fixtures, linked to
# all module objects (so hidden functions are reachable) and GoogleTest.
function(vb_test_module name)
  file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(test_${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/support/support.cpp)
  target_link_libraries(test_${name} PRIVATE vb_all GTest::gtest GTest::gtest_main ${ARGN})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(test_${name} PRIVATE ${VB_WARNINGS})
  target_compile_definitions(test_${name} PRIVATE VB_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
