// Common main for every test program: no hardware, no desktop services, a C locale
// for numbers, and a private config/home folder so no test reads the user's settings.
#include <gtest/gtest.h>
#include <glib.h>
#include <clocale>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  if (!getenv("DAX_TEST_KEEP_HOME")) {
    char *home = g_dir_make_tmp("daxhome-XXXXXX", nullptr);
    if (home) {
      setenv("HOME", home, 1);
      setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
      setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
      g_free(home);
    }
  }
  setlocale(LC_ALL, "");
  setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
