// Qt for the test programs that build windows: offscreen unless a display is
// asked for, and with a private runtime folder, which Qt wants and CI runs
// lack.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Set up before the first Qt call in main and kept until the tests are done.
struct OffscreenQt {
  OffscreenQt() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!getenv("XDG_RUNTIME_DIR")) {
      char folder[] = "/tmp/varlona-runtime-XXXXXX";
      if (mkdtemp(folder)) runtime = folder;
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
  }
  ~OffscreenQt() {
    if (!runtime.empty()) std::filesystem::remove_all(runtime);
  }
  OffscreenQt(const OffscreenQt&) = delete;
  OffscreenQt& operator=(const OffscreenQt&) = delete;

  std::string runtime; /* the folder made here, removed at the end; "" for none */
};
