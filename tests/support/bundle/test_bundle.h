#pragma once
// Force-included into every test source. The test classes of one folder share one executable
// (linking a Qt test program costs more than compiling it), so QTEST_MAIN and its siblings
// register the test under its CTest name instead of defining main(); the folder's executable
// runs the one named by its first argument: the name of the test's source file without its
// folder and ending. Each test still runs in a process of its own.
#include <QtTest/qtest.h>

namespace kelvanto::test {
using TestMain = int (*)(int argc, char** argv);
// `source` is the registering file's __FILE__.
bool registerTestMain(const char* source, TestMain main);
}  // namespace kelvanto::test

// Names made unique with __COUNTER__: the tests of one folder are compiled in batches, several
// test files to one translation unit.
#define KELVANTO_TEST_CAT2(a, b) a##b
#define KELVANTO_TEST_CAT(a, b) KELVANTO_TEST_CAT2(a, b)

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    KELVANTO_TEST_MAIN_WRAPPER(KELVANTO_TEST_CAT(kelvantoTestMain, __COUNTER__), TestObject, __VA_ARGS__)
#define KELVANTO_TEST_MAIN_WRAPPER(mainName, TestObject, ...)                                 \
    static int mainName(int argc, char* argv[]) {                                             \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                    \
        __VA_ARGS__                                                                           \
        TestObject tc;                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                            \
        return QTest::qExec(&tc, argc, argv);                                                 \
    }                                                                                         \
    [[maybe_unused]] static const bool KELVANTO_TEST_CAT(mainName, Registered) =              \
        kelvanto::test::registerTestMain(__FILE__, &mainName);

// For a test with a main of its own: KELVANTO_TEST_ENTRY(runTests) with
// `static int runTests(int argc, char** argv)`.
#define KELVANTO_TEST_ENTRY(function)                                                         \
    [[maybe_unused]] static const bool KELVANTO_TEST_CAT(kelvantoTestRegistered, __COUNTER__) = \
        kelvanto::test::registerTestMain(__FILE__, &function);
