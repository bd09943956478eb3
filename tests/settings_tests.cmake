tockwise_test(test_settings
  settings/settings_test_support.h settings/settings_test_support.cpp
  settings/settings_window.h settings/settings_window.cpp
  settings/failing_allocation.h settings/failing_allocation.cpp
  settings/ini_read_test.cpp
  settings/ini_write_test.cpp
  settings/ini_fault_test.cpp
  settings/settings_load_test.cpp
  settings/settings_save_test.cpp
)
