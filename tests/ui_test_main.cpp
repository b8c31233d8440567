// Runs the window tests offscreen unless a display is asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt wants a private runtime folder, and CI runs have none.
  std::string runtime;
  if (!getenv("XDG_RUNTIME_DIR")) {
    char folder[] = "/tmp/varlona-runtime-XXXXXX";
    if (mkdtemp(folder)) runtime = folder;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!runtime.empty()) std::filesystem::remove_all(runtime);
  return result;
}
