// Which function runs a command, by command id. A later command is added with one row in
// CommandHandlers.cpp and its handler in its own file; ids without a row answer 502 until their
// handler is built.
#pragma once
#include <string>

class CCntrSock;

// Runs one command with its parameter (the text after the verb, or after the SITE sub-command).
using CommandHandler = void (*)(CCntrSock& session, const std::string& parameter);

// Never null.
CommandHandler FindCommandHandler(int commandId);
