tockwise_test(test_display
  display/glyph_model.h display/glyph_model.cpp
  display/glyphs_test.cpp
)
