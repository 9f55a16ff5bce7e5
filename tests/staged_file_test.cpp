// Saves through a staging file: the target changes only when every byte arrived, and no other
// file in its folder is ever created, changed or removed. Runs on Linux (our stand-ins) and
// under Wine (the real GetTempFileNameA and MoveFileExA).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/staged_file.h"

#ifndef _WIN32
#include "platform/test_hooks.h"
#endif

namespace {

namespace fs = std::filesystem;

class StagedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("fm2_staged_" + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(folder_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The folder's names and contents, sorted by name; folders read as "<folder>".
  std::vector<std::pair<std::string, std::string>> contents() const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      entries.push_back({name, entry.is_directory() ? "<folder>" : read(name)});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  // Writes bytes to target through a staging file; the result of the commit.
  bool save(const std::string& target, const std::string& bytes) {
    staged_file file;
    if (!open_staged_file(file, target.c_str())) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file.stream);
    return commit_staged_file(file);
  }

  fs::path folder_;
};

// A user's own files with the names an earlier scheme used for its staging copy.
const std::vector<std::pair<std::string, std::string>> USERS_FILES = {
    {"a.csv.tmp", "the user's own notes"},
    {"a.tmp", "another file of the user's"},
};

TEST_F(StagedFile, ASaveReplacesItsTargetAndTouchesNoOtherFile) {
  for (const auto& file : USERS_FILES) write(file.first, file.second);
  write("a.csv", "earlier");
  ASSERT_TRUE(save(path("a.csv"), "new\r\nbytes"));
  auto expected = USERS_FILES;
  expected.push_back({"a.csv", "new\r\nbytes"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents(), expected);

  // A new target beside them.
  ASSERT_TRUE(save(path("b.csv"), "b"));
  expected.push_back({"b.csv", "b"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents(), expected);
}

TEST_F(StagedFile, AFailedSaveRemovesOnlyItsOwnStagingFile) {
  for (const auto& file : USERS_FILES) write(file.first, file.second);
  // The move onto a folder fails after every byte was written.
  fs::create_directory(path("a.csv"));
  EXPECT_FALSE(save(path("a.csv"), "lost"));
  auto expected = USERS_FILES;
  expected.push_back({"a.csv", "<folder>"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents(), expected);
}

TEST_F(StagedFile, NoStagingFileInAMissingFolderAndNothingIsCreated) {
  staged_file file;
  EXPECT_FALSE(open_staged_file(file, path("missing/a.csv").c_str()));
  EXPECT_EQ(file.stream, nullptr);
  EXPECT_TRUE(contents().empty());
}

#ifndef _WIN32
TEST_F(StagedFile, AFileWithTheNextStagingNameIsLeftAloneAndTheNextNameTaken) {
  platform_test::set_next_temp_file_number(0x1234);
  write("fm21234.TMP", "in the way");
  write("a.csv", "earlier");
  ASSERT_TRUE(save(path("a.csv"), "new"));
  EXPECT_EQ(contents(), (std::vector<std::pair<std::string, std::string>>{{"a.csv", "new"}, {"fm21234.TMP", "in the way"}}));
  platform_test::set_next_temp_file_number(0);
}

TEST_F(StagedFile, AFolderTooLongForAStagingNameIsRefusedAndTheTargetKept) {
  // A folder of 250 characters: the target's name fits a path buffer beside it, a staging
  // name of GetTempFileNameA does not.
  const std::string base = folder_.string() + "/";
  const std::string long_folder = base + std::string(250 - base.size(), 'f');
  ASSERT_TRUE(fs::create_directory(long_folder));
  const std::string target = long_folder + "/a.csv";
  ASSERT_LT(target.size(), static_cast<std::size_t>(FILE_PATH_BYTES));
  std::ofstream(target, std::ios::binary) << "earlier";
  staged_file file;
  EXPECT_FALSE(open_staged_file(file, target.c_str()));
  EXPECT_EQ(fs::file_size(target), 7u);
  EXPECT_EQ(std::distance(fs::directory_iterator(long_folder), fs::directory_iterator()), 1);
}
#endif

}  // namespace
