# The environment every window test runs the game in, included by the scripts that start it
# under xvfb-run (the desktop smoke, render, menu and level screenshot tests):
# - the X server Xvfb provides, whatever session runs the test, and no sound out of a test run;
# - under the sanitizer build the leak checker off for the window run: D-Bus (SDL's session bus)
#   and Mesa keep allocations to the end of the process, and the full stacks needed to tell them
#   from ours make llvmpipe too slow to finish. Every other sanitizer test still checks the
#   engine and game for leaks.
set(ENV{SDL_VIDEODRIVER} x11)
set(ENV{SDL_AUDIODRIVER} dummy)
unset(ENV{WAYLAND_DISPLAY})
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
