#include "core/passwords.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Test databases each hash an administrator password: quick limits keep the run short.
    useWeakPasswordHashingForTests(qEnvironmentVariableIntValue("QUIMBREL_FAST_HASH") == 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
