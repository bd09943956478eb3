# The tests that are not Linux-only, built as Windows programs and run under
# Wine by scripts/windows-tests.sh (scripts/windows.sh test): run logic,
# clock, glyphs, layout, settings file, text conversion, mixer and placement
# arithmetic, the precision timer, the desktop's services. GoogleTest is
# built from Debian's sources with the same toolchain, into the build folder;
# Qt for Windows has no test library, so the few QTest calls come from
# tests/support/windows/QTest.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Debian's GoogleTest sources are not ours to keep warning-free.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)

add_library(tockwise_test_main STATIC
  support/test_main_windows.cpp support/test_helpers.cpp support/test_support.h support/form_controls.cpp support/picture_pattern.h
  support/os_support.h support/os_support_windows.cpp support/os_support_files.cpp support/onsets.h
)
target_include_directories(tockwise_test_main PUBLIC support/windows)
target_link_libraries(tockwise_test_main PUBLIC tockwise_form gtest Qt6::Widgets Threads::Threads)

add_library(tockwise_glyph_model STATIC support/glyph_model.h support/glyph_model.cpp)
target_link_libraries(tockwise_glyph_model PUBLIC tockwise_platform)

# All in one folder, beside Qt's DLLs; the list scripts/windows-tests.sh runs.
set(TOCKWISE_WINDOWS_TESTS "" CACHE INTERNAL "")
function(tockwise_windows_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tockwise_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  set(TOCKWISE_WINDOWS_TESTS ${TOCKWISE_WINDOWS_TESTS} ${name} CACHE INTERNAL "")
endfunction()

tockwise_windows_test(test_platform_base platform/base/sysutils_test.cpp platform/base/messages_test.cpp)
tockwise_windows_test(test_platform_timer platform/timer/timer_schedule_test.cpp)
tockwise_windows_test(test_platform_ini platform/ini/ini_read_test.cpp platform/ini/earlier_place_windows_test.cpp)
target_link_libraries(test_platform_ini PRIVATE shell32 ole32 uuid)
tockwise_windows_test(test_platform_audio
  platform/audio/simulated_device.h
  platform/audio/stream_clock_test.cpp
  platform/audio/cue_placement_test.cpp
  platform/audio/cue_mixer_test.cpp
  platform/audio/cue_predictor_test.cpp
  platform/audio/cue_requests_test.cpp
  platform/audio/graph_cycles_test.cpp
  platform/audio/pulse_queue_test.cpp
  platform/audio/link_state_test.cpp
)
tockwise_windows_test(test_platform_vcl
  platform/vcl/super_timer_test.cpp
  platform/vcl/error_report_test.cpp
  platform/vcl/canvas_test.cpp
  platform/vcl/crisp_scale_test.cpp
  platform/vcl/qt_options_test.cpp
  platform/vcl/picture_presentation_test.cpp
)
tockwise_windows_test(test_platform_desktop
  platform/desktop/windows_session_fixture.h
  platform/desktop/awake_hold_windows_test.cpp
  platform/desktop/media_keys_windows_test.cpp
  platform/desktop/launch_handover_windows_test.cpp
  platform/desktop/tray_notice_windows_test.cpp
)
# The hand-over's later launch is the program itself.
add_dependencies(test_platform_desktop tockwise)
add_executable(test_glyphs glyphs/glyphs_test.cpp)
target_link_libraries(test_glyphs PRIVATE tockwise_glyphs tockwise_glyph_model gtest_main)
set_target_properties(test_glyphs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
set(TOCKWISE_WINDOWS_TESTS ${TOCKWISE_WINDOWS_TESTS} test_glyphs CACHE INTERNAL "")
tockwise_windows_test(test_form
  form/logic_fixture.h
  form/beat_tick_test.cpp
  form/start_stop_test.cpp
  form/clock_step_test.cpp
  form/first_beat_test.cpp
  form/held_up_test.cpp
  form/grid_steps_test.cpp
  form/window_fixture.h
  form/layout_test.cpp
  form/setting_fields_test.cpp
  form/keyboard_test.cpp
  form/up_down_test.cpp
  form/wiring_test.cpp
  form/settings_window.h form/settings_window.cpp
  form/failing_allocation.h form/failing_allocation.cpp
  form/settings_load_test.cpp
  form/settings_save_test.cpp
  form/clock_picture_test.cpp
  form/window_test.cpp
)
target_link_libraries(test_form PRIVATE tockwise_glyph_model)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/tests/windows-tests.txt CONTENT "$<JOIN:${TOCKWISE_WINDOWS_TESTS},\n>\n")
