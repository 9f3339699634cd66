// Who a session is logged in as and how it got there: the name given at USER, the PASS text of an
// anonymous login, the refusals in a row, the password check under way and the login time. The
// login commands change them; the account itself is bound through CCntrSock::BindAccount.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct SAccountBinding {
  std::string m_LoginName = "prelogin";
  std::string m_PasswordGiven;
  int m_FailedPasswords = 0;      // refused PASS in a row on this session; a login ends the row
  uint32_t m_PasswordCheck = 0;   // the PASS out on the password worker, 0 when none
  std::time_t m_LoginTime = 0;
};
