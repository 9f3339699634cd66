// A temporary folder that the test works in (as the working directory) and removes afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/DriveTable.h"

class CTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Previous = std::filesystem::current_path();
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/zarn-test-XXXXXX";
    m_Dir = mkdtemp(pattern);
    std::filesystem::current_path(m_Dir);
    CDriveTable::Instance().SetDrives({SDrive{'C', "/", 3, ""}});
  }
  void TearDown() override {
    // The previous directory is restored first, so the process is not left inside a removed
    // folder.
    std::filesystem::current_path(m_Previous);
    std::filesystem::remove_all(m_Dir);
  }
  static void WriteText(const std::string& name, const std::string& text) {
    // Binary mode avoids newline translation, and the temporary stream is flushed and closed at
    // the end of the statement.
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string ReadText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  std::filesystem::path m_Previous;
  std::string m_Dir;
};
