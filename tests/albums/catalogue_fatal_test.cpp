// A broken album tree ends the process with status 1: these run the load in a
// child process and check what it wrote and how it ended.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "album_tree.hpp"
#include "albums/catalogue.hpp"

namespace {

using albumtest::AlbumTree;

class FatalTree : public testing::Test {
 protected:
  // The child must be a plain fork: it works on this fixture's tree and paths.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

  // Loads the catalogue with standard output sent to a file, so the parent can
  // read what the child printed there after it died.
  void loadWithStdoutTo(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
    albums::getAlbums(tree_.root.path);
    std::_Exit(0);
  }

  std::string stdoutFile() const { return tree_.root.file("stdout.txt"); }
  std::string printed() const { return testsupport::readFile(stdoutFile()); }

  AlbumTree tree_;
};

TEST_F(FatalTree, MissingAlbumsFolderIsOnlyLogged) {
  std::filesystem::remove(tree_.albumsFolder());
  EXPECT_EXIT(loadWithStdoutTo(stdoutFile()), testing::ExitedWithCode(1),
              "^[0-9/]+ [0-9:]+ open .*/data/albums: no such file or directory\n$");
  EXPECT_EQ(printed(), "");
}

TEST_F(FatalTree, PlainFileAmongAlbumsStopsWithReadSongs) {
  tree_.addAlbum("2016_A");
  tree_.root.write("data/albums/notes.txt", "todo");
  const std::string error = "open " + tree_.albumsFolder() + "/notes.txt: not a directory";
  EXPECT_EXIT(loadWithStdoutTo(stdoutFile()), testing::ExitedWithCode(1), error);
  EXPECT_EQ(printed(), "Error read songs: " + error);
}

TEST_F(FatalTree, MissingInfoJsonStopsWithInfoJson) {
  tree_.addAlbum("2016_A", {"01_x.lyric"});
  std::filesystem::remove(tree_.root.file("data/albums/2016_A/info.json"));
  const std::string error =
      "open " + tree_.albumsFolder() + "/2016_A/info.json: no such file or directory";
  EXPECT_EXIT(loadWithStdoutTo(stdoutFile()), testing::ExitedWithCode(1), error);
  EXPECT_EQ(printed(), "Error info.json: " + error);
}

TEST_F(FatalTree, LyricEntryThatIsAFolderIsOnlyLogged) {
  tree_.addAlbum("2016_A");
  std::filesystem::create_directory(tree_.root.file("data/albums/2016_A/01_x.lyric"));
  EXPECT_EXIT(loadWithStdoutTo(stdoutFile()), testing::ExitedWithCode(1),
              "read .*/2016_A/01_x.lyric: is a directory");
  EXPECT_EQ(printed(), "");
}

}  // namespace
