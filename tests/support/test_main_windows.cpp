// The shared main of the tests built for Windows (test_main.cpp's): one
// application object, offscreen, with a recorder in place of the sound
// device and a private configuration folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/test_support.h"

int main(int argc, char** argv)
{
    // No display, no sound card, and never the user's own settings.
    if (!std::getenv("QT_QPA_PLATFORM"))
        _putenv_s("QT_QPA_PLATFORM", "offscreen");
    std::filesystem::path tempDir;
    std::random_device entropy;
    for (;;) {
        tempDir = std::filesystem::temp_directory_path() / ("tockwise-test-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(tempDir))
            break;
    }
    _putenv_s("XDG_CONFIG_HOME", (tempDir / "config").string().c_str());

    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    app.SetTitle("Tockwise");
    FreshReportRecorder();
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
    return result;
}
