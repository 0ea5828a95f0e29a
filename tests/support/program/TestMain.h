#pragma once

#include "TApplication.h"

#include <QtTest>

// Like QTEST_MAIN, but the application object is ours, so that the default
// exception handling and CreateForm are the program's.
#define VORLANK_TEST_MAIN(TestObject)                      \
    int main(int argc, char** argv)                        \
    {                                                      \
        TApplication app(argc, argv);                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);           \
        app.Initialize();                                  \
        TestObject tc;                                     \
        QTEST_SET_MAIN_SOURCE_PATH                         \
        return QTest::qExec(&tc, argc, argv);              \
    }
