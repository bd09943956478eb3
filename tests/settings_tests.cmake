tockwise_test(test_settings
  settings/settings_test_support.h settings/settings_test_support.cpp
  settings/ini_read_test.cpp
  settings/ini_write_test.cpp
  settings/ini_fault_test.cpp
)
