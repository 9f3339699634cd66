/*
 * Checks CScrambledFile: Scramble applied by a fresh object undoes itself, and a file written with
 * WriteInt32, WriteString and Write reads back through ReadInt32 and ReadString. A string is
 * stored as a 4-byte count followed by its bytes. ReadString refuses a zero count or a count that
 * runs past the end of the file.
 */
#include "accounts/ScrambledFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "AccountsTestSupport.h"

namespace {

TEST(ScrambledFile, ScramblingTwiceWithFreshLayersRestores) {
  std::vector<uint8_t> data(5000);
  // Fills 5000 bytes with the pattern i*7, taken mod 256.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> copy = data;
  CScrambledFile a;
  // Each new object starts its own key stream, so scrambling again with a second object cancels
  // the first.
  a.Scramble(copy.data(), copy.size());
  EXPECT_NE(copy, data);
  CScrambledFile b;
  // In pieces of odd sizes: the key stream depends only on the byte's position.
  b.Scramble(copy.data(), 1);
  b.Scramble(copy.data() + 1, 1023);
  b.Scramble(copy.data() + 1024, copy.size() - 1024);
  EXPECT_EQ(copy, data);
}

TEST(ScrambledFile, WritesAndReadsBackAcrossBlockBoundaries) {
  CTempFolder dir;
  CScrambledFile out;
  ASSERT_TRUE(out.Open(".\\s.bin", CScrambledFile::ModeWrite));
  std::string big(3000, 'q');
  big[1500] = '\0';
  EXPECT_TRUE(out.WriteInt32(-2));
  EXPECT_TRUE(out.WriteString(big));
  EXPECT_TRUE(out.WriteString(""));
  EXPECT_TRUE(out.WriteInt32(0x7FFFFFFF));
  ASSERT_TRUE(out.Close());

  std::ifstream raw(dir.Host() + "/s.bin", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  // The sizes add up to 3016 bytes: 4 for the int, 4 plus 3000 for the big string, 4 for the empty
  // string's count alone and 4 for the last int.
  EXPECT_EQ(bytes.size(), 4u + 4u + big.size() + 4u + 4u);
  EXPECT_EQ(bytes.find(std::string(16, 'q')), std::string::npos);  // not readable as text

  CScrambledFile in;
  ASSERT_TRUE(in.Open(".\\s.bin", CScrambledFile::ModeRead));
  int32_t v = 0;
  std::string text;
  EXPECT_TRUE(in.ReadInt32(v));
  EXPECT_EQ(v, -2);
  EXPECT_TRUE(in.ReadString(text));
  EXPECT_EQ(text, big);
  EXPECT_FALSE(in.ReadString(text));  // a count of 0 is no string
  // The refused empty string used up only its count, so the last int reads next.
  EXPECT_FALSE(in.AtEnd());
  EXPECT_TRUE(in.ReadInt32(v));
  EXPECT_EQ(v, 0x7FFFFFFF);
  EXPECT_FALSE(in.ReadInt32(v));
  EXPECT_TRUE(in.AtEnd());
}

TEST(ScrambledFile, StringLongerThanTheFileEndsTheRead) {
  CTempFolder dir;
  CScrambledFile out;
  ASSERT_TRUE(out.Open(".\\s.bin", CScrambledFile::ModeWrite));
  out.WriteInt32(0x7FFFFFF0);  // a damaged count
  out.Write("abc", 3);
  ASSERT_TRUE(out.Close());
  CScrambledFile in;
  ASSERT_TRUE(in.Open(".\\s.bin", CScrambledFile::ModeRead));
  std::string text = "old";
  // The count 0x7FFFFFF0 is more than the 3 bytes left, so the read fails, clears the string and
  // leaves the file at its end.
  EXPECT_FALSE(in.ReadString(text));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(text, "");
}

}  // namespace
