#include "core/passwords.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Test databases each hash an administrator password: quick limits keep the run short.
    useWeakPasswordHashingForTests(qEnvironmentVariableIntValue("QUIMBREL_FAST_HASH") == 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
