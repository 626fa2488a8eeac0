# Two shared precompiled headers of the Qt headers nearly every file includes: one without
# widgets for platform, core and data libraries, one with widgets for the rest. Targets reuse
# them, so each is compiled once.
set(KELVANTO_PCH_CORE <QObject> <QString> <QStringList> <QList> <QHash> <QVariant> <QDateTime>
  <QJsonObject> <QJsonArray> <QJsonValue> <QJsonDocument> <QUrl> <QPointer> <QTimer> <optional> <memory>
  <functional> <QCoro/QCoroTask>)
set(KELVANTO_PCH_WIDGETS ${KELVANTO_PCH_CORE} <QWidget> <QLabel> <QPushButton> <QBoxLayout> <QPainter>)
# Written only when its text changes: a new time stamp at every configure would rebuild both
# precompiled headers and everything that reuses them.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch_stub.cpp
  CONTENT "// The shared precompiled headers are built with this file.\nnamespace { [[maybe_unused]] int kelvantoPchStub = 0; }\n")
add_library(kelvanto_pch_core STATIC ${CMAKE_BINARY_DIR}/pch_stub.cpp)
target_link_libraries(kelvanto_pch_core PUBLIC kelvanto_build_settings Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network)
target_precompile_headers(kelvanto_pch_core PRIVATE ${KELVANTO_PCH_CORE})
add_library(kelvanto_pch_widgets STATIC ${CMAKE_BINARY_DIR}/pch_stub.cpp)
target_link_libraries(kelvanto_pch_widgets PUBLIC kelvanto_build_settings Qt6::Core Qt6::Network Qt6::Gui Qt6::Widgets QCoro6::Core QCoro6::Network)
target_precompile_headers(kelvanto_pch_widgets PRIVATE ${KELVANTO_PCH_WIDGETS})

# kelvanto_add_library(<name> [WIDGETS] SOURCES ... LIBS ...)
#   A library of one area (static, or shared with KELVANTO_SHARED_LIBS), with precompiled Qt headers and the house build settings.
function(kelvanto_add_library name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} ${KELVANTO_LIBRARY_TYPE} ${ARG_SOURCES})
  # Most of a file's compile time goes on the Qt and QCoro headers: compile a library's files
  # in batches (so no two files of one library may define file-local names alike).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${KELVANTO_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${KELVANTO_UNITY_BATCH_SIZE})
  target_link_libraries(${name} PUBLIC kelvanto_build_settings Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network ${ARG_LIBS})
  # A library's files are found by a glob. In a build folder made before a file was added, moc ran
  # again only when a file it had read changed, and a new file changes none of them: the new
  # file's moc output was never made ("moc_….cpp: No such file"). The list of the library's files
  # (rewritten only when it changes) is one more file moc's step depends on: moc's step depends on
  # its folder's configure dependencies (AUTOGEN_TARGET_DEPENDS would only order it).
  string(REPLACE ";" "\n" listed "${ARG_SOURCES}")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt CONTENT "${listed}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  if(ARG_WIDGETS)
    target_link_libraries(${name} PUBLIC Qt6::Gui Qt6::Widgets)
    target_precompile_headers(${name} REUSE_FROM kelvanto_pch_widgets)
  else()
    target_precompile_headers(${name} REUSE_FROM kelvanto_pch_core)
  endif()
endfunction()

# Under the sanitizers a test fails on the first report. Leaks are checked only where a test asks
# (LEAK_SUPPRESSIONS): a late reply is dropped by design, and the coroutine waiting for it stays
# suspended until the process ends, which the suppression file names.
set(KELVANTO_SANITIZER_ENV "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# kelvanto_add_test(<name> SOURCES ... LIBS ... [FIXTURES fixture...] [TIMEOUT s]
#                   [LEAK_SUPPRESSIONS file] [COST n] [PARTS name:function,function ...])
#   One Qt Test registered with CTest: offscreen platform, London time, a time-out. The tests of
#   one folder are compiled into one executable, kelvanto_tests_<folder>, which CTest runs once
#   per test with the name of the test's first source file as first argument. In a unity build
#   the folder's test files are compiled in batches, so no two test files of one folder may define
#   file-local names alike. <name> is an interface library the folder's executable links:
#   target_compile_definitions(<name> INTERFACE ...) gives the test its settings.
#   PARTS registers the test's functions as several CTest tests in its place, each named and
#   listing the functions it runs, so a long test's halves run side by side.
function(kelvanto_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;LEAK_SUPPRESSIONS;COST" "SOURCES;LIBS;FIXTURES;PARTS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()

  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "kelvanto_tests_${folder}" bundle)
  if(NOT TARGET ${bundle})
    add_executable(${bundle})
    target_link_libraries(${bundle} PRIVATE kelvanto_build_settings kelvanto_test_main
      kelvanto_test_support Qt6::Test)
    # The tests' precompiled header carries the registration of tests/support/bundle/test_bundle.h.
    target_precompile_headers(${bundle} REUSE_FROM kelvanto_pch_tests)
    set_target_properties(${bundle} PROPERTIES UNITY_BUILD ${KELVANTO_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${KELVANTO_UNITY_BATCH_SIZE})
    # Each test includes its own moc file, so the generated collection of moc files holds only
    # the folder's helper headers; loading the precompiled header for it would cost seconds.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${bundle}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  target_sources(${bundle} PRIVATE ${ARG_SOURCES})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  target_link_libraries(${bundle} PRIVATE ${name})

  list(FILTER ARG_SOURCES INCLUDE REGEX "\\.cpp$")
  list(GET ARG_SOURCES 0 entry)
  get_filename_component(entry ${entry} NAME_WE)
  set(tests "")
  if(ARG_PARTS)
    foreach(part ${ARG_PARTS})
      string(REPLACE ":" ";" part "${part}")
      list(GET part 0 part_name)
      list(GET part 1 functions)
      string(REPLACE "," ";" functions "${functions}")
      add_test(NAME ${part_name} COMMAND ${bundle} ${entry} ${functions})
      list(APPEND tests ${part_name})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${bundle} ${entry})
    set(tests ${name})
  endif()
  set(sanitizer_env "${KELVANTO_SANITIZER_ENV}")
  if(ARG_LEAK_SUPPRESSIONS)
    string(REPLACE "detect_leaks=0" "detect_leaks=1" sanitizer_env "${sanitizer_env}")
    list(APPEND sanitizer_env "LSAN_OPTIONS=suppressions=${ARG_LEAK_SUPPRESSIONS}")
  endif()
  # Qt Test stops a test function after 300 s, counting all of a data-driven function's rows
  # together; a long test's limit is its own, with a few seconds left for Qt Test's stack trace.
  math(EXPR function_timeout "${ARG_TIMEOUT} * 1000 - 15000")
  if(function_timeout LESS 300000)
    set(function_timeout 300000)
  endif()
  set_tests_properties(${tests} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/London;LC_ALL=C.UTF-8;KELVANTO_TEST_MODE=1;QT_LOGGING_RULES=qt.qpa.*=false;QTEST_FUNCTION_TIMEOUT=${function_timeout};${sanitizer_env}")
  if(ARG_FIXTURES)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  # CTest starts the costliest tests first; a fresh clone has no record of earlier runs, so the
  # longest tests say so here and do not start last and end the run alone.
  if(ARG_COST)
    set_tests_properties(${tests} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

# kelvanto_add_area(<name> DIR <dir> [WIDGETS] LIBS ...)
#   A library made of every .cpp below <dir> (so adding a file needs no build edit).
function(kelvanto_add_area name)
  cmake_parse_arguments(ARG "WIDGETS" "DIR" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(ARG_WIDGETS)
    kelvanto_add_library(${name} WIDGETS SOURCES ${srcs} LIBS ${ARG_LIBS})
  else()
    kelvanto_add_library(${name} SOURCES ${srcs} LIBS ${ARG_LIBS})
  endif()
endfunction()

# kelvanto_add_feature(<feature> LIBS ... [DATA_LIBS ...])
#   Two libraries per feature: kelvanto_<feature>_data (data/, no widgets) and kelvanto_<feature>
#   (screens and widgets, linking the data library). A feature without screens gets only the first.
function(kelvanto_add_feature feature)
  cmake_parse_arguments(ARG "" "" "LIBS;DATA_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE data_srcs CONFIGURE_DEPENDS ${dir}/data/*.cpp ${dir}/data/*.h)
  file(GLOB_RECURSE all_srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(ui_srcs ${all_srcs})
  if(data_srcs)
    list(REMOVE_ITEM ui_srcs ${data_srcs})
  endif()
  if(data_srcs)
    kelvanto_add_library(kelvanto_${feature}_data SOURCES ${data_srcs} LIBS kelvanto_core ${ARG_DATA_LIBS})
  else()
    add_library(kelvanto_${feature}_data INTERFACE)
    target_link_libraries(kelvanto_${feature}_data INTERFACE kelvanto_core ${ARG_DATA_LIBS})
  endif()
  if(ui_srcs)
    kelvanto_add_library(kelvanto_${feature} WIDGETS SOURCES ${ui_srcs}
      LIBS kelvanto_${feature}_data kelvanto_core_widgets velmora_design ${ARG_LIBS})
  else()
    add_library(kelvanto_${feature} INTERFACE)
    target_link_libraries(kelvanto_${feature} INTERFACE kelvanto_${feature}_data ${ARG_LIBS})
  endif()
endfunction()
