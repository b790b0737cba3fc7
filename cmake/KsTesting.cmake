# ks_add_test(NAME name SOURCES ... LIBS ... LABELS unit|integration|gui [ENV k=v ...])
# One GoogleTest executable (main from tests/support/main); its cases are registered with CTest one by one.
include(GoogleTest)
function(ks_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Suites labelled gui get a QApplication, the others a QCoreApplication.
  if("gui" IN_LIST T_LABELS)
    set(main ks_test_main_gui)
  else()
    set(main ks_test_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ks_test_support ${main} GTest::gtest GTest::gmock
                        Threads::Threads)
  ks_warnings(${T_NAME})
  set(env "QT_QPA_PLATFORM=offscreen" ${T_ENV})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
