// DELE, RNFR/RNTO, SIZE and MDTM: deleting, renaming and asking about single files. Paths go
// through GetPath; deletion and renaming through the tree operations, which act on the plain disk
// while no tree runs.
#pragma once
#include <cstdint>
#include <string>

class CCntrSock;

void OnDele(CCntrSock& session, const std::string& parameter);
void OnRnfr(CCntrSock& session, const std::string& parameter);
void OnRnto(CCntrSock& session, const std::string& parameter);
void OnSize(CCntrSock& session, const std::string& parameter);
void OnMdtm(CCntrSock& session, const std::string& parameter);

// "%04d%02d%02d%02d%02d%02d" of a time in seconds since 1970, in UTC.
std::string MdtmTimeText(int64_t seconds);
