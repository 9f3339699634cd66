// TYPE, STRU, MODE and SYST: the session's transfer parameters and the system reply; no file is
// touched. The display names serve the opening texts of transfers as well.
#pragma once
#include <string>

class CCntrSock;

// Transfer types (STransferParameters::m_Type) and modes (m_Mode).
constexpr int TT_ASCII_NON_PRINT = 0;
constexpr int TT_BINARY = 1;
constexpr int TM_STREAM = 0;
constexpr int TM_BLOCK = 1;

// "ASCII NO-PRINT" / "BINARY", "STREAM" / "BLOCK".
const char* TransferTypeName(int transferType);
const char* TransferModeName(int transferMode);

void OnType(CCntrSock& session, const std::string& parameter);
void OnStru(CCntrSock& session, const std::string& parameter);
void OnMode(CCntrSock& session, const std::string& parameter);
void OnSyst(CCntrSock& session, const std::string& parameter);
