#pragma once

#include <QObject>
#include <memory>

// The Qt Test classes of app_tests, one per file; AppTestsMain.cpp runs them.
namespace sonvale::testing {

std::unique_ptr<QObject> MakeControlErrorsTest();

}  // namespace sonvale::testing
