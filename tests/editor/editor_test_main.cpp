#include <gtest/gtest.h>

#include "editor/app/editor_application.h"

int main(int argc, char** argv) {
    // The offscreen platform; one given with options (a screen of another size) is kept.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith("offscreen")) qputenv("QT_QPA_PLATFORM", "offscreen");
    EditorApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
