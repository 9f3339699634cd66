// REST, RETR, STOR, APPE and STOU: the checks before a transfer, in the order clients see in the
// replies, the opening text, and the hand-over to the transfer start. Main server thread only.
#pragma once
#include <cstdint>
#include <string>

class CCntrSock;

void OnRest(CCntrSock& session, const std::string& parameter);
void OnRetr(CCntrSock& session, const std::string& parameter);
void OnStor(CCntrSock& session, const std::string& parameter);
void OnAppe(CCntrSock& session, const std::string& parameter);
void OnStou(CCntrSock& session, const std::string& parameter);

// REST's reading of its parameter: leading blanks, an optional sign, digits; anything else reads
// as 0 from where it stops.
int64_t ParseRestOffset(const std::string& parameter);
// The ratio rule: may a user with these counters take a file of sizeBytes? inFiles: the unit.
bool IsWithinRatio(bool inFiles, int64_t uploaded, int64_t downloaded, int64_t downloadFactor, int64_t uploadFactor,
                   int64_t sizeBytes);
