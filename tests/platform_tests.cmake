tockwise_test(test_platform
  platform/sysutils_test.cpp
)
