// The process signals the server answers to, by number, so that code outside this layer needs no
// OS signal header; and the one signal the server turns off. The reactor delivers the signals.
#pragma once

namespace platform {

// The host's numbers (Signals.cpp checks them against the OS header), as CReactor::WatchSignals
// takes them and hands them to its handler.
constexpr int SIGNAL_HANGUP = 1;
constexpr int SIGNAL_INTERRUPT = 2;
constexpr int SIGNAL_USER1 = 10;
constexpr int SIGNAL_USER2 = 12;
constexpr int SIGNAL_TERMINATE = 15;

// A write to a socket or pipe whose reader has gone then fails with an error the writer handles,
// instead of ending the process (sendfile, unlike send, has no MSG_NOSIGNAL). Process-wide and
// done once; every socket asks for it when made, and the server at start-up.
void IgnoreBrokenPipes();

}  // namespace platform
