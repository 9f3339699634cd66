// The texts that socket-error log lines append, by Winsock error number.
#pragma once
#include <string>

std::string SocketErrorText(int wsaError);
