// The account database as JSON, for operators and scripts: {"accounts": [record, ...]}. Export
// lists every record of every kind with every stored field; import applies records in order
// (create when absent, set the fields present, "delete": 1 deletes) after checking the whole
// text, so a refused import changes nothing. Main thread (or zarnctl); takes "User Data" itself.
#pragma once
#include <string>

class CAccountJson {
 public:
  // False (with a one-line reason) when a stored text is not UTF-8, which JSON cannot carry.
  static bool Export(std::string& text, std::string& error);
  // False with a one-line reason: a syntax error (with line and column), a number out of range, an
  // unknown key, a wrong type, a missing kind or name, a path longer than a stored path may be, a
  // "password_type" 2 whose password is no hash, a user that requires a password and is left
  // without one, a protected record to delete, or a result without a default set. Never throws. A
  // "password" without "password_type" is stored as a salted slow hash (type 2); with an explicit
  // type it is stored as given. The caller saves the database after a successful import.
  static bool Import(const std::string& text, std::string& error);

 private:
  static bool ImportText(const std::string& text, std::string& error);
};
