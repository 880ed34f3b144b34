#pragma once

#include <QObject>
#include <memory>

// The Qt Test classes of app_tests, one per file; AppTestsMain.cpp runs them.
namespace sonvale::testing {

std::unique_ptr<QObject> MakeControlErrorsTest();
std::unique_ptr<QObject> MakeIconsTest();
std::unique_ptr<QObject> MakeThemeTest();
std::unique_ptr<QObject> MakeAboutDialogTest();
std::unique_ptr<QObject> MakeHelpTest();
std::unique_ptr<QObject> MakeMainWindowTest();
std::unique_ptr<QObject> MakeProgramTest();
std::unique_ptr<QObject> MakeTrayTest();
std::unique_ptr<QObject> MakeFileCommandsTest();
std::unique_ptr<QObject> MakeOptionsDialogsTest();
std::unique_ptr<QObject> MakePropertyFrameTest();
std::unique_ptr<QObject> MakeWavAssociationTest();

}  // namespace sonvale::testing
