// Qt for the test programs that build windows: offscreen unless a display is
// asked for, on a screen of a workbench's size, with a private runtime
// folder, which Qt wants and CI runs lack, and a home of their own, so that
// nothing is written into the user's (Qt's file dialogs keep their folders
// in QtProject.conf under the configuration folder).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// The offscreen platform on one screen of this size in logical pixels, given
// by a configuration file of the platform's own.
inline std::string OffscreenPlatform(const std::string& configFile, int width, int height) {
  if (FILE* file = std::fopen(configFile.c_str(), "w")) {
    std::fprintf(file,
                 "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %d, "
                 "\"height\": %d, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                 width, height);
    std::fclose(file);
  }
  return "offscreen:configfile=" + configFile;
}

// Set up before the first Qt call in main and kept until the tests are done.
struct OffscreenQt {
  OffscreenQt() {
    char folder[] = "/tmp/varlona-home-XXXXXX";
    if (mkdtemp(folder)) {
      home = folder;
      std::filesystem::create_directories(home + "/Documents");
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    }
    if (!getenv("XDG_RUNTIME_DIR")) {
      char folder[] = "/tmp/varlona-runtime-XXXXXX";
      if (mkdtemp(folder)) runtime = folder;
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // The platform's own screen of 800 x 800 is smaller than the window,
    // which would be fitted to it.
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (!platform || std::strcmp(platform, "offscreen") == 0) {
      char file[] = "/tmp/varlona-screen-XXXXXX";
      const int fd = mkstemp(file);
      if (fd >= 0) {
        close(fd);
        screenFile = file;
        setenv("QT_QPA_PLATFORM", OffscreenPlatform(screenFile, 1920, 1200).c_str(), 1);
      }
    }
  }
  ~OffscreenQt() {
    if (!home.empty()) std::filesystem::remove_all(home);
    if (!runtime.empty()) std::filesystem::remove_all(runtime);
    if (!screenFile.empty()) std::filesystem::remove(screenFile);
  }
  OffscreenQt(const OffscreenQt&) = delete;
  OffscreenQt& operator=(const OffscreenQt&) = delete;

  std::string home;       /* the home made here, removed at the end; "" for none */
  std::string runtime;    /* the folder made here, removed at the end; "" for none */
  std::string screenFile; /* the screen's configuration made here; "" for none */
};
