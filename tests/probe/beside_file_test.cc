// The header file beside a named input: the names tried, and which file is
// read.
#include "probe/beside_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(BesideFile, NamesTried) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(beside_names("scan.img"), (Names{"scan.hdr", "scan.img.hdr"}));
  EXPECT_EQ(beside_names("dir.d/scan"), (Names{"dir.d/scan.hdr"}));
  EXPECT_EQ(beside_names("a/.profile"), (Names{"a/.profile.hdr"}));
  EXPECT_EQ(beside_names("scan."), (Names{"scan..hdr"}));
  // Never the input itself.
  EXPECT_EQ(beside_names("scan.hdr"), (Names{"scan.hdr.hdr"}));
}

class BesideFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gravlin-beside-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const char* name : {"/x.img", "/x.hdr", "/x.img.hdr", "/y.hdr", "/y.hdr.hdr"})
      ::unlink((dir_ + name).c_str());
    ::rmdir(dir_.c_str());
  }
  std::string write(const char* name, const std::string& bytes) {
    const std::string path = dir_ + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  }
  std::string dir_;
};

TEST_F(BesideFiles, TheFirstThatCanBeReadAtMostTheLimit) {
  const std::string input = write("/x.img", "image");
  EXPECT_EQ(text(read_beside_file(input, 64)), "");  // none: no error
  write("/x.img.hdr", "appended");
  EXPECT_EQ(text(read_beside_file(input, 64)), "appended");
  write("/x.hdr", "replaced extension");
  EXPECT_EQ(text(read_beside_file(input, 64)), "replaced extension");
  EXPECT_EQ(text(read_beside_file(input, 8)), "replaced");
  // A header file given as the input has no header beside it but its own .hdr.
  const std::string header = write("/y.hdr", "header");
  EXPECT_EQ(text(read_beside_file(header, 64)), "");
  write("/y.hdr.hdr", "its header");
  EXPECT_EQ(text(read_beside_file(header, 64)), "its header");
}

}  // namespace
