/*
 * Runs the GoogleTest suite inside one application object, with its configuration in a temporary
 * folder that is deleted once the tests return.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/test_support.h"

int main(int argc, char** argv)
{
    // No display, no sound card, and never the user's own settings.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The final 0 keeps a value the caller already set.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/tockwise-test-XXXXXX";
    const std::string tempDir = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (tempDir + "/config").c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    app.SetTitle("Tockwise");
    FreshReportRecorder();
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
    return result;
}
