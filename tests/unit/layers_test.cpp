// The front end's layers call only downwards: frontend/ (the start, the run
// loop and the frame callback) on top, the player features and the updater in
// the middle, services/ at the bottom. A file may include its own layer and the
// ones below it; an include of a higher layer fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tests::layers_test {

namespace {

struct Layer {
  const char* folder;
  int rank;  // higher calls lower
};

constexpr Layer LAYERS[] = {{"frontend", 2}, {"features", 1}, {"updater", 1}, {"services", 0}};

// The rank of the layer a path such as "features/menu.h" lies in; -1 outside the layers.
int rank_of(const std::string& path) {
  for (const Layer& layer : LAYERS)
    if (path.rfind(std::string(layer.folder) + "/", 0) == 0) return layer.rank;
  return -1;
}

// The includes of a file (given as "folder/name") that reach a layer above its own.
std::vector<std::string> upward_includes(const std::string& file, std::istream& text) {
  std::vector<std::string> found;
  int own = rank_of(file);
  std::string line;
  while (std::getline(text, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
    size_t word = line.find_first_not_of(" \t", start + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
    size_t open = line.find_first_of("\"<", word);
    size_t close = open == std::string::npos ? open : line.find(line[open] == '<' ? '>' : '"', open + 1);
    if (close == std::string::npos) continue;
    std::string target = line.substr(open + 1, close - open - 1);
    if (rank_of(target) > own) found.push_back(file + " includes " + target);
  }
  return found;
}

TEST(Layers, NoFileIncludesAHigherLayer) {
  namespace fs = std::filesystem;
  for (const Layer& layer : LAYERS) {
    fs::path folder = fs::path(VF_SOURCE_DIR) / layer.folder;
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      files++;
      std::ifstream text(entry.path());
      ASSERT_TRUE(text) << entry.path();
      for (const std::string& fault : upward_includes(std::string(layer.folder) + "/" + entry.path().filename().string(), text))
        ADD_FAILURE() << fault;
    }
    EXPECT_GT(files, 0) << layer.folder;
  }
}

TEST(Layers, TheCheckSeesEveryFormOfAnInclude) {
  struct Case {
    const char* file;
    const char* text;
    size_t faults;
  } cases[] = {
      {"services/present.cpp", "#include \"features/panel.h\"\n", 1},
      {"services/present.cpp", "  #  include \"frontend/app.h\" // why\n", 1},
      {"features/practice.cpp", "#include \"frontend/frame.h\"\n#include \"updater/updater.h\"\n", 1},
      {"updater/install.cpp", "#include \"features/menu.h\"\n", 0},  // the same layer
      {"frontend/frame.cpp", "#include \"features/menu.h\"\n#include \"services/pace.h\"\n", 0},
      {"features/menu.cpp", "#include <frontend/app.h>\n// #include \"frontend/app.h\"\n", 1},
      {"services/audio.cpp", "#include <SDL.h>\n#include \"board/timing.h\"\n", 0},
  };
  for (const Case& c : cases) {
    std::istringstream text(c.text);
    EXPECT_EQ(upward_includes(c.file, text).size(), c.faults) << c.file << ": " << c.text;
  }
}

}  // namespace

}  // namespace tests::layers_test
