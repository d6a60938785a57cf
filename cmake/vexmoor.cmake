# vexmoor_library(NAME DIR LIBS...): a static library from every .cpp of DIR (recursively).
function(vexmoor_library name dir)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# vexmoor_tests(DIR LIBS...): one Qt Test executable per tests/DIR/tst_*.cpp, each a CTest test.
function(vexmoor_tests dir)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tst_*.cpp)
    foreach(t ${tests})
        get_filename_component(n ${t} NAME_WE)
        add_executable(${n} ${t})
        target_link_libraries(${n} PRIVATE Qt6::Test ${ARGN})
        target_compile_definitions(${n} PRIVATE
            VEXMOOR_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
            VEXMOOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
            VEXMOOR_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
        add_test(NAME ${dir}/${n} COMMAND ${n})
        set_tests_properties(${dir}/${n} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                                   TIMEOUT 300)
    endforeach()
endfunction()
