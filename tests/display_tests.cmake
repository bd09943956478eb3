tockwise_test(test_display
  display/glyph_model.h display/glyph_model.cpp
  display/glyphs_test.cpp
  display/canvas_test.cpp
  display/crisp_scale_test.cpp
  display/clock_display_test.cpp
  display/window_test.cpp
)

# The paint box once more on high-density screens.
foreach(ratio 1.5 2 3)
  add_test(NAME ClockWindowTest.PaintedInWholeBlocksAtRatio${ratio}
    COMMAND test_display --gtest_filter=ClockWindowTest.PaintedInWholeBlocksAtTheScreensRatio)
  set_tests_properties(ClockWindowTest.PaintedInWholeBlocksAtRatio${ratio} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;QT_SCALE_FACTOR=${ratio}")
endforeach()
