/*
 * Runs the Qt Test classes declared in AppTests.h in a fixed order, or only the one named by the
 * first argument. It returns the sum of their failures, or 2 when the name matches no class.
 */
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <cstdio>

#include "app/AppTests.h"

// app_tests [TestClass] [Qt Test options]: runs one test class, or every one of them.
int main(int argc, char** argv) {
    // Unless the environment picks a platform, the tests run on the offscreen platform, so no
    // display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);

    QStringList arguments = application.arguments();
    QString only;
    // A first argument not starting with '-' is a class name. It is removed so that the remaining
    // list, program name included, goes to Qt Test as its options.
    if (arguments.size() > 1 && !arguments.at(1).startsWith(QLatin1Char('-'))) {
        only = arguments.takeAt(1);
    }

    using sonvale::testing::MakeAboutDialogTest;
    using sonvale::testing::MakeControlErrorsTest;
    using sonvale::testing::MakeFileCommandsTest;
    using sonvale::testing::MakeHelpTest;
    using sonvale::testing::MakeIconsTest;
    using sonvale::testing::MakeMainWindowTest;
    using sonvale::testing::MakeOptionsDialogsTest;
    using sonvale::testing::MakeProgramTest;
    using sonvale::testing::MakePropertyFrameTest;
    using sonvale::testing::MakeThemeTest;
    using sonvale::testing::MakeTrayTest;
    using sonvale::testing::MakeWavAssociationTest;
    int failures = 0;
    bool ran = false;
    for (const auto make :
         {MakeControlErrorsTest, MakeIconsTest, MakeThemeTest, MakeAboutDialogTest, MakeHelpTest,
          MakeMainWindowTest, MakeFileCommandsTest, MakeProgramTest, MakeTrayTest,
          MakeOptionsDialogsTest, MakePropertyFrameTest, MakeWavAssociationTest}) {
        const std::unique_ptr<QObject> test = make();
        // Keeps only the part after the last '::', so sonvale::testing::AboutDialogTest matches
        // the argument AboutDialogTest.
        const QString name =
            QString::fromLatin1(test->metaObject()->className()).section(QStringLiteral("::"), -1);
        if (!only.isEmpty() && name != only) {
            continue;
        }
        ran = true;
        // qExec returns the number of failed test functions in that class.
        failures += QTest::qExec(test.get(), arguments);
    }
    // ran stays false only when a name was given and matched no class. Exit code 2 tells that
    // apart from a count of failures.
    if (!ran) {
        std::fprintf(stderr, "app_tests: no test class named %s\n", qPrintable(only));
        return 2;
    }
    return failures;
}
