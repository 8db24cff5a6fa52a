// The resource compiler: what it writes (read back with the loader's reader) and how it
// refuses malformed scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/bytes.h"
#include "platform/loader/resource_directory.h"
#include "platform/loader/resource_format.h"
#include "tests/support/temp_root.h"
#include "tools/rc/rc_compiler.h"
#include "tools/rc/tests/rc_fixture.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::loader::ResourceDirectory;
using pallux::loader::ResourceKey;

// Adds access to single strings of a compiled string table. The tests look up the same id in the
// ANSI and the UTF-16 form, which differ in the block's type and in the size of a character unit.
class RcTest : public pallux::rc::testing::RcFixture {
 protected:
  // The strings of one block in the form its type holds (unit 2: UTF-16, 1: ANSI bytes).
  static std::string slot(const ResourceDirectory& dir, const ResourceKey& type, unsigned id,
                          unsigned unit) {
    // A block holds 16 consecutive ids and block numbers start at 1: id 15 is the last slot of
    // block 1, id 16 the first of block 2, and id 31 the last of block 2.
    auto block = dir.find(type, ResourceKey::fromId(static_cast<std::uint16_t>(id / 16 + 1)));
    if (!block) return "<no block>";
    std::size_t at = 0;
    for (unsigned i = 0; i < 16; ++i) {
      // Slots have no index, so each earlier one must be stepped over. The prefix counts units,
      // not bytes: "zero" in ANSI has 4 and takes 4 bytes, a lone euro sign in UTF-16 has 1 and
      // takes 2.
      std::size_t length = pallux::base::loadLe16(block->bytes.data() + at) * std::size_t{unit};
      at += 2;
      if (i == id % 16)
        return std::string(reinterpret_cast<const char*>(block->bytes.data() + at), length);
      at += length;
    }
    return "<bad block>";
  }

  // The ANSI blocks lie under a type of their own that is a name, while the UTF-16 blocks use the
  // numeric type 6, the Windows string table.
  static ResourceKey ansiType() {
    return ResourceKey{false, 0, pallux::loader::format::kAnsiStringType};
  }
};

TEST_F(RcTest, StringTablesInBothForms) {
  write("inc/ids.h",
        "#pragma once\n#define IDS_BASE 16\n#define IDS_NEXT (IDS_BASE + 15) /* 31 */\n");
  // The entries cover a comma or none after the id, an id from an expression (16 + 15 = 31),
  // adjacent strings joined into one, and escapes: \x41 and the octal \101 both give 'A'.
  auto result = compile(
      "#include \"ids.h\"\n#include \"ids.h\"\n"
      "STRINGTABLE DISCARDABLE\nBEGIN\n"
      "  0 \"zero\"\n  15, \"fifteen\"\n  IDS_BASE \"a\" \"b\\x41\\101\\t\\\"\"\n"
      "  IDS_NEXT L\"€\"\nEND\n");
  ASSERT_TRUE(result.ok) << result.error;
  auto dir = ResourceDirectory::parse(result.blob, nullptr);
  ASSERT_TRUE(dir);
  EXPECT_EQ(slot(*dir, ansiType(), 0, 1), "zero");
  EXPECT_EQ(slot(*dir, ansiType(), 15, 1), "fifteen");
  EXPECT_EQ(slot(*dir, ansiType(), 16, 1), "abAA\t\"");
  // Code page 1252 holds the euro sign as the single byte 0x80.
  EXPECT_EQ(slot(*dir, ansiType(), 31, 1), "\x80");
  // An id the script leaves out still has a slot in its block, with length 0; here it shares block
  // 2 with ids 16 and 31.
  EXPECT_EQ(slot(*dir, ansiType(), 17, 1), "");
  EXPECT_EQ(slot(*dir, ResourceKey::fromId(6), 31, 2), std::string("\xAC\x20", 2));  // U+20AC
  auto ansiBlock = dir->find(ansiType(), ResourceKey::fromId(2));
  ASSERT_TRUE(ansiBlock);
  EXPECT_EQ(ansiBlock->codePage, 1252);
  // The header and the .rc are dependencies of the build.
  ASSERT_EQ(result.dependencies.size(), 2u);
  EXPECT_EQ(result.dependencies[1].filename(), "ids.h");
}

TEST_F(RcTest, ConditionsAndCodePages) {
  // Both definitions of string 1 sit in one conditional, so reading the skipped branch as well
  // would fail as a duplicate. Strings 1 and 16 are chosen to fall into different blocks, since a
  // block carries a single code page: 932 for the first and 1252 for the second.
  auto result = compile(
      "#define USE_JA 1\n"
      "#if defined(USE_JA) && USE_JA > 0\n#pragma code_page(932)\n#else\nCODEPAGE 1252\n#endif\n"
      "#ifdef NOT_DEFINED\n STRINGTABLE { 1 \"unused\" }\n#elif 1\n"
      " STRINGTABLE { 1 \"日本\" }\n#endif\n"
      "CODEPAGE 1252\nSTRINGTABLE { 16 \"é\" }\n");
  ASSERT_TRUE(result.ok) << result.error;
  auto dir = ResourceDirectory::parse(result.blob, nullptr);
  ASSERT_TRUE(dir);
  // The two characters in code page 932 take two bytes each, so the ANSI length is 4 where UTF-16
  // would count 2.
  EXPECT_EQ(slot(*dir, ansiType(), 1, 1), "\x93\xfa\x96\x7b");
  EXPECT_EQ(dir->find(ansiType(), ResourceKey::fromId(1))->codePage, 932);
  EXPECT_EQ(slot(*dir, ansiType(), 16, 1), "\xE9");
}

TEST_F(RcTest, RawResourcesAndVersionInfo) {
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  write("data/table.bin", std::string("\x00\x01\x02", 3));
  // In a statement the name comes before the type, so 300 257 is resource 300 of type 257. The
  // lookups below pass the type first.
  auto result = compile(
      "300 257 \"data/table.bin\"\n"
      "XTBL_ROMAN8 257 PRELOAD { 1, 2L, \"ab\", L\"c\" }\n"
      "1 VERSIONINFO FILEVERSION 1,2 PRODUCTVERSION 1,2,3,4\n"
      "BEGIN BLOCK \"StringFileInfo\" BEGIN BLOCK \"040904b0\" BEGIN\n"
      "  VALUE \"ProductVersion\", \"1.2.3\"\n END END\n"
      " BLOCK \"VarFileInfo\" BEGIN VALUE \"Translation\", 0x409, 1200 END\nEND\n");
  ASSERT_TRUE(result.ok) << result.error;
  auto dir = ResourceDirectory::parse(result.blob, nullptr);
  ASSERT_TRUE(dir);
  auto file = dir->find(ResourceKey::fromId(257), ResourceKey::fromId(300));
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string(file->bytes.begin(), file->bytes.end()), std::string("\x00\x01\x02", 3));
  // The argument is in lower case on purpose: names are stored in upper case and must be found
  // whatever case the caller uses.
  auto named = dir->find(ResourceKey::fromId(257), *ResourceKey::fromArgument("xtbl_roman8"));
  ASSERT_TRUE(named);
  // A plain number takes 2 bytes, one with the L suffix 4, a plain string its bytes and an L
  // string UTF-16, with no closing zero and no padding: 2 + 4 + 2 + 2 = 10.
  EXPECT_EQ(std::string(named->bytes.begin(), named->bytes.end()),
            std::string("\x01\x00\x02\x00\x00\x00"
                        "ab"
                        "c\x00",
                        10));
  auto version = dir->find(ResourceKey::fromId(16), ResourceKey::fromId(1));
  ASSERT_TRUE(version);
  // The root's length is the resource's size; the fixed record follows the padded key.
  EXPECT_EQ(pallux::base::loadLe16(version->bytes.data()), version->bytes.size());
  // The second word is the length of the root's value, here the 52-byte VS_FIXEDFILEINFO record.
  EXPECT_EQ(pallux::base::loadLe16(version->bytes.data() + 2), 52);
  // Three header words (6 bytes) and the key VS_VERSION_INFO with its zero (32 bytes) end at 38,
  // which is padded to 40. The record starts there with its signature; the file version lies 8
  // bytes further and the product version 16.
  EXPECT_EQ(pallux::base::loadLe32(version->bytes.data() + 40), 0xFEEF04BDu);
  EXPECT_EQ(pallux::base::loadLe32(version->bytes.data() + 48), 0x00010002u);  // file version MS
  EXPECT_EQ(pallux::base::loadLe32(version->bytes.data() + 56), 0x00010002u);  // product version MS
  EXPECT_EQ(pallux::base::loadLe32(version->bytes.data() + 60), 0x00030004u);  // product version LS
}

TEST_F(RcTest, MalformedScriptsNameFileAndLine) {
  struct Case {
    const char* what;
    const char* text;
    const char* error;  // after "test.rc:"
  };
  // Each error is only the start of the expected message, so texts that go on with a path, as "is
  // already defined at" does, stop before it. An error at the end of input has the line after the
  // last line break: 3 for a script of two complete lines.
  const Case cases[] = {
      {"unterminated string", "STRINGTABLE {\n 1 \"abc\n}\n", "2: unterminated string"},
      {"unknown escape", "STRINGTABLE { 1 \"a\\qb\" }", "1: unknown escape sequence \\q"},
      {"invalid UTF-8", "STRINGTABLE { 1 \"\xC3\x28\" }", "1: string is not valid UTF-8"},
      {"duplicate string", "STRINGTABLE {\n 1 \"a\"\n 1 \"b\"\n}",
       "3: string 1 is already defined at"},
      {"not in the code page", "STRINGTABLE {\n\n 7 \"日本\" }",
       "3: string 7 has characters that code page 1252 cannot hold"},
      {"unknown code page", "\nCODEPAGE 12345", "2: unknown code page 12345"},
      {"table without END", "STRINGTABLE BEGIN\n 1 \"a\"\n", "3: STRINGTABLE without END"},
      {"id out of range", "STRINGTABLE { 70000 \"a\" }", "1: string id 70000 is out of range"},
      {"undefined id", "STRINGTABLE {\n IDS_MISSING \"a\" }",
       "2: unknown identifier 'IDS_MISSING'"},
      {"id without text", "STRINGTABLE { 1 2 }", "1: expected the text of string 1"},
      {"function-like macro", "#define F(x) x\n", "1: function-like macros are not supported"},
      {"recursive macros", "#define A B\n#define B A\nSTRINGTABLE { A \"x\" }", "3: macro '"},
      {"endif alone", "\n#endif\n", "2: #endif without #if"},
      {"if not closed", "#ifdef X\n", "2: #if without #endif at end of file"},
      {"unknown directive", "#frobnicate\n", "1: unknown directive #frobnicate"},
      {"missing include", "#include \"nothere.h\"\n", "1: cannot find file \"nothere.h\""},
      {"missing data file", "1 RCDATA \"nothere.bin\"\n", "1: cannot find file \"nothere.bin\""},
      {"duplicate resource", "1 RCDATA { 1 }\n1 RCDATA { 2 }\n",
       "2: resource 1 of type 10 is already defined at"},
      {"resource without data", "1 RCDATA\n", "2: expected a file name or BEGIN"},
      {"word too large", "1 RCDATA { 70000 }", "1: value 70000 does not fit in 16 bits"},
      {"division by zero", "1 RCDATA { 4 / 0 }", "1: division by zero"},
      {"bad VERSIONINFO statement", "1 VERSIONINFO\nFILEVERSIN 1,2\nBEGIN END",
       "2: unknown VERSIONINFO statement 'FILEVERSIN'"},
      {"VALUE mixing text and numbers", "1 VERSIONINFO BEGIN\n VALUE \"x\", \"a\", 1\nEND",
       "2: VALUE mixes text and numbers"},
      {"stray punctuation", "\n}\n", "2: unexpected '}' at the start of a statement"},
      {"unterminated comment", "/* open\n\n", "1: unterminated comment"},
      {"#error", "#error stop here\n", "1: #error stop here"},
  };
  for (const auto& c : cases) {
    auto result = compile(c.text);
    EXPECT_FALSE(result.ok) << c.what;
    // The full path is part of the comparison, so an error reported in another file or without a
    // place fails too.
    std::string expected = (root_.path() / "test.rc").string() + ":" + c.error;
    EXPECT_EQ(result.error.substr(0, expected.size()), expected)
        << c.what << "\n  got: " << result.error;
  }
}

// The program: exit status, message on stderr, and nothing written on failure.
TEST_F(RcTest, ProgramExitStatusAndOutputs) {
  write("data.bin", "xyz");
  stdfs::path good = write("good.rc", "7 RCDATA \"data.bin\"\n");
  stdfs::path bad = write("bad.rc", "STRINGTABLE {\n 1 \"x\n}\n");
  stdfs::path out = root_.path() / "out.cpp";
  stdfs::path dep = root_.path() / "out.d";
  stdfs::path err = root_.path() / "err.txt";
  // Runs the real program through the shell, which replaces err.txt on each run. The result of
  // system is a wait status that must be unpacked; -1 stands for a program that did not exit
  // normally.
  auto run = [&](const stdfs::path& rc) {
    std::string command = std::string(PALLUX_RC_PATH) + " --depfile " + dep.string() + " -o " +
                          out.string() + " " + rc.string() + " 2>" + err.string();
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto slurp = [](const stdfs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };

  // The failing run comes first: after a good one, out.cpp would exist and its absence could no
  // longer be checked.
  EXPECT_EQ(run(bad), 1);
  EXPECT_EQ(slurp(err), bad.string() + ":2: unterminated string\n");
  EXPECT_FALSE(stdfs::exists(out));

  ASSERT_EQ(run(good), 0) << slurp(err);
  std::string source = slurp(out);
  EXPECT_NE(source.find("section(\".pallux_rsrc\")"), std::string::npos);
  EXPECT_NE(source.find("0x50, 0x58, 0x52, 0x53,"), std::string::npos);  // "PXRS"
  std::string deps = slurp(dep);
  // The dependency file is a make rule, so it opens with the output path and a colon; the script
  // and the data file it names must both follow.
  EXPECT_EQ(deps.substr(0, out.string().size() + 1), out.string() + ":");
  EXPECT_NE(deps.find(good.string()), std::string::npos);
  EXPECT_NE(deps.find((root_.path() / "data.bin").string()), std::string::npos);
}

}  // namespace
