#pragma once
// The application object of a test program with widgets: made by the first test that asks and
// ended with the tests, not in the exit handlers, where Qt's input devices would outlive what
// they unregister from.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace proe::testing
{

inline std::unique_ptr<QApplication>& TestApplicationObject()
{
    static std::unique_ptr<QApplication> application;
    return application;
}

class TestApplicationEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { TestApplicationObject().reset(); }
};

inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static const auto* const environment =
        ::testing::AddGlobalTestEnvironment(new TestApplicationEnvironment);
    (void)environment;
    auto& application = TestApplicationObject();
    if (!application)
        application = std::make_unique<QApplication>(argc, argv);
    return *application;
}

} // namespace proe::testing
