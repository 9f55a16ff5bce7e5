// Static checks of the product, build/win32/FenuMipo2.auf, read as a PE file: a 32-bit DLL for
// i386 whose only export is GetFilterTable, that needs nothing but Windows' own DLLs, that
// carries the ten pen cursors and that reads no switch of the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads the whole DLL into memory and walks its on-disk PE structures, so the checks need no
// Windows loader. The constructor finds the headers and the section table; offset_of then turns
// the RVAs stored in the image into file offsets, where u16 and u32 read. The Product fixture
// opens the file anew for each test and stops the test early if it is absent or not a PE file. The
// resource helpers walk the type, id and language tree with the same readers.
class pe_file {
 public:
  explicit pe_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // 0x40 bytes are the DOS header, which holds the PE header's offset at 0x3C. Each early return
    // leaves valid_ false.
    if (bytes_.size() < 0x40 || u16(0) != 0x5A4D) return;
    pe_ = u32(0x3C);
    // 24 bytes are the four-byte signature and the 20-byte file header; the optional header
    // follows them directly.
    if (pe_ + 24 > bytes_.size() || u32(pe_) != 0x00004550) return;
    const std::uint32_t section_count = u16(pe_ + 6);
    optional_ = pe_ + 24;
    // The optional header's size comes from the file header, so the section table is found without
    // assuming a fixed length.
    const std::uint32_t section_table = optional_ + u16(pe_ + 20);
    for (std::uint32_t i = 0; i < section_count; ++i) {
      const std::uint32_t at = section_table + 40 * i;
      // In a 40-byte section header, +8 is the virtual size, +12 the RVA, +16 the raw size and +20
      // the file offset. The larger size is kept because either one can exceed the other.
      sections_.push_back({u32(at + 12), std::max(u32(at + 8), u32(at + 16)), u32(at + 20)});
    }
    valid_ = true;
  }

  bool valid() const { return valid_; }
  bool contains(const std::string& text) const {
    return std::search(bytes_.begin(), bytes_.end(), text.begin(), text.end()) != bytes_.end();
  }
  std::uint16_t machine() const { return u16(pe_ + 4); }
  std::uint16_t characteristics() const { return u16(pe_ + 22); }
  std::uint16_t optional_magic() const { return u16(optional_); }

  // Data directory i of a PE32 image: its RVA and size.
  std::uint32_t directory_rva(int i) const { return u32(optional_ + 96 + 8 * i); }
  std::uint32_t directory_size(int i) const { return u32(optional_ + 96 + 8 * i + 4); }

  // With a section at RVA 0x1000 stored at 0x400, RVA 0x1010 gives 0x410. 0 means that no section
  // holds the RVA; it cannot be mistaken for a result, as the DOS header lies there.
  std::uint32_t offset_of(std::uint32_t rva) const {
    for (const auto& s : sections_)
      if (rva >= s.rva && rva < s.rva + s.size) return rva - s.rva + s.raw;
    return 0;
  }

  // Little-endian: bytes 4C 01 give 0x014C. Reading past the end gives 0, which also ends the
  // loops that wait for a zero terminator.
  std::uint16_t u16(std::uint32_t at) const {
    return at + 2 <= bytes_.size() ? static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8) : 0;
  }
  std::uint32_t u32(std::uint32_t at) const {
    return at + 4 <= bytes_.size() ? static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16
                                   : 0;
  }
  std::string text_at_rva(std::uint32_t rva) const {
    std::string text;
    for (std::uint32_t at = offset_of(rva); at != 0 && at < bytes_.size() && bytes_[at] != 0; ++at)
      text += static_cast<char>(bytes_[at]);
    return text;
  }

 private:
  struct section {
    std::uint32_t rva;
    std::uint32_t size;
    std::uint32_t raw;
  };
  std::vector<unsigned char> bytes_;
  std::vector<section> sections_;
  std::uint32_t pe_ = 0;
  std::uint32_t optional_ = 0;
  bool valid_ = false;
};

class Product : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(FM2_WIN32_PRODUCT, std::ios::binary))
      GTEST_SKIP() << FM2_WIN32_PRODUCT " has not been built; build the win32 preset first";
    ASSERT_TRUE(dll_.valid()) << FM2_WIN32_PRODUCT " is not a PE file";
  }
  // Built before SetUp runs, so a missing file must leave it invalid rather than throw; SetUp then
  // tells "not built" from "not a PE file".
  pe_file dll_{FM2_WIN32_PRODUCT};
};

TEST_F(Product, IsA32BitDllForI386) {
  EXPECT_EQ(dll_.machine(), 0x014C);           // IMAGE_FILE_MACHINE_I386
  EXPECT_EQ(dll_.optional_magic(), 0x010B);    // PE32
  EXPECT_NE(dll_.characteristics() & 0x2000, 0);  // IMAGE_FILE_DLL
}

TEST_F(Product, ExportsGetFilterTableAloneUnderItsPlainName) {
  const std::uint32_t exports = dll_.offset_of(dll_.directory_rva(0));
  ASSERT_NE(exports, 0u);
  EXPECT_EQ(dll_.u32(exports + 20), 1u) << "functions";
  // Must hold before the first entry of the name array is read below.
  ASSERT_EQ(dll_.u32(exports + 24), 1u) << "names";
  const std::uint32_t names = dll_.offset_of(dll_.u32(exports + 32));
  // An exact match, so a decorated name such as _GetFilterTable@0 fails.
  EXPECT_EQ(dll_.text_at_rva(dll_.u32(names)), "GetFilterTable");
  EXPECT_EQ(dll_.text_at_rva(dll_.u32(exports + 12)), "FenuMipo2.auf");
}

TEST_F(Product, ImportsOnlyWindowsSystemDlls) {
  const std::set<std::string> system_dlls = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                             "shlwapi.dll",  "msvcrt.dll", "advapi32.dll"};
  std::uint32_t descriptor = dll_.offset_of(dll_.directory_rva(1));
  ASSERT_NE(descriptor, 0u);
  std::set<std::string> imported;
  // Import descriptors are 20 bytes long with the DLL name's RVA at +12; a zero there marks the
  // end of the list.
  for (; dll_.u32(descriptor + 12) != 0; descriptor += 20) {
    std::string name = dll_.text_at_rva(dll_.u32(descriptor + 12));
    // Windows ignores case in DLL names, so KERNEL32.dll must match the lower-case set.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    imported.insert(name);
    EXPECT_TRUE(system_dlls.count(name) != 0) << "imports " << name;
  }
  // The plug-in's own Win32 calls come from these.
  for (const char* needed : {"kernel32.dll", "user32.dll", "gdi32.dll", "shlwapi.dll"})
    EXPECT_TRUE(imported.count(needed) != 0) << "does not import " << needed;
  // Delay-loaded DLLs have a directory of their own, so the loop above would not see them.
  EXPECT_EQ(dll_.directory_rva(13), 0u) << "delay-load imports";
}

TEST_F(Product, ReadsNoSwitchOfTheTestsFromTheEnvironment) {
  EXPECT_FALSE(dll_.contains("FM2_REFERENCE_PATHS"));
  EXPECT_FALSE(dll_.contains("FM2_"));
}

// Entries of one level of the resource tree, by numeric id: the RVA-relative offset of the
// entry's subdirectory or data entry (within the resource section).
std::map<std::uint32_t, std::uint32_t> resource_entries(const pe_file& dll, std::uint32_t base, std::uint32_t dir) {
  std::map<std::uint32_t, std::uint32_t> entries;
  // The 16-byte directory header counts named entries at +12 and numeric ones at +14; both kinds
  // follow in one array of 8-byte entries.
  const std::uint32_t count = dll.u16(base + dir + 12) + dll.u16(base + dir + 14);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = base + dir + 16 + 8 * i;
    const std::uint32_t name = dll.u32(at);
    if (name & 0x80000000u) continue;  // named entries: the plug-in uses numeric ids only
    // The top bit only marks a subdirectory: 0x80000020 becomes offset 0x20. The caller must know
    // from the level whether it points to a directory or to a data entry.
    entries[name] = dll.u32(at + 4) & 0x7FFFFFFFu;
  }
  return entries;
}

// The data of resource type/id (first language), as a file offset, and its size.
bool resource_data(const pe_file& dll, std::uint32_t type, std::uint32_t id, std::uint32_t& offset,
                   std::uint32_t& size) {
  const std::uint32_t base = dll.offset_of(dll.directory_rva(2));
  const auto types = resource_entries(dll, base, 0);
  if (!types.count(type)) return false;
  const auto ids = resource_entries(dll, base, types.at(type));
  if (!ids.count(id)) return false;
  const auto languages = resource_entries(dll, base, ids.at(id));
  if (languages.empty()) return false;
  const std::uint32_t entry = base + languages.begin()->second;
  // Tree offsets count from the start of the resource section, but a data entry stores an RVA, so
  // this one goes through offset_of.
  offset = dll.offset_of(dll.u32(entry));
  size = dll.u32(entry + 4);
  return offset != 0;
}

TEST_F(Product, HoldsTheTenPenCursorsWithTheirHotspots) {
  constexpr std::uint32_t RT_CURSOR = 1;
  constexpr std::uint32_t RT_GROUP_CURSOR = 12;
  const std::uint32_t base = dll_.offset_of(dll_.directory_rva(2));
  ASSERT_NE(base, 0u) << "no resources";
  const auto types = resource_entries(dll_, base, 0);
  ASSERT_TRUE(types.count(RT_GROUP_CURSOR)) << "no cursor resources";
  std::set<std::uint32_t> group_ids;
  for (const auto& entry : resource_entries(dll_, base, types.at(RT_GROUP_CURSOR))) group_ids.insert(entry.first);
  // Compares whole sets, so an extra cursor group fails as well as a missing one.
  EXPECT_EQ(group_ids, (std::set<std::uint32_t>{50011, 50012, 50021, 50022, 50031, 50032, 50041, 50042, 50051, 50052}));

  struct cursor_row {
    std::uint32_t id;
    int hotspot;
  };
  const cursor_row rows[] = {{50011, 1}, {50012, 1}, {50021, 1}, {50022, 1}, {50031, 2},
                             {50032, 3}, {50041, 3}, {50042, 5}, {50051, 4}, {50052, 7}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    std::uint32_t group = 0;
    std::uint32_t group_size = 0;
    ASSERT_TRUE(resource_data(dll_, RT_GROUP_CURSOR, row.id, group, group_size));
    EXPECT_EQ(dll_.u16(group + 2), 2) << "resource type of a cursor group";
    ASSERT_EQ(dll_.u16(group + 4), 1) << "images in the group";
    // A 6-byte group header precedes the image entry, whose word at +12 is the id of the matching
    // RT_CURSOR resource. With one image per group, the first entry is enough.
    const std::uint32_t image_id = dll_.u16(group + 6 + 12);
    std::uint32_t image = 0;
    std::uint32_t image_size = 0;
    ASSERT_TRUE(resource_data(dll_, RT_CURSOR, image_id, image, image_size));
    // Cursor data opens with two hotspot words ahead of the bitmap header. That shifts the
    // header's fields by four: its bit count at +14 is read at +18.
    EXPECT_EQ(dll_.u16(image), row.hotspot) << "hotspot x";
    EXPECT_EQ(dll_.u16(image + 2), row.hotspot) << "hotspot y";
    // The image: a monochrome 32 x 32 bitmap (XOR and AND masks stacked, so 64 rows high).
    EXPECT_EQ(dll_.u32(image + 4), 40u) << "BITMAPINFOHEADER size";
    EXPECT_EQ(dll_.u32(image + 8), 32u) << "width";
    EXPECT_EQ(dll_.u32(image + 12), 64u) << "height of both masks";
    EXPECT_EQ(dll_.u16(image + 18), 1) << "bits per pixel";
  }
}

}  // namespace
