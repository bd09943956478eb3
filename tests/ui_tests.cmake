tockwise_test(test_ui
  ui/window_fixture.h
  ui/layout_test.cpp
  ui/setting_fields_test.cpp
  ui/keyboard_test.cpp
  ui/up_down_test.cpp
  ui/wiring_test.cpp
)
