tockwise_test(test_platform
  platform/sysutils_test.cpp
  platform/control_events_test.cpp
  platform/error_report_test.cpp
)
