// Child processes: started without a shell in a session of their own, watched, terminated.
#pragma once
#include <string>
#include <vector>

// Owns the child until it is reaped. One thread at a time.
class CProcess {
 public:
  CProcess() = default;
  ~CProcess();  // reaps a finished child; a running one is left running
  CProcess(const CProcess&) = delete;
  CProcess& operator=(const CProcess&) = delete;

  // program: host or Windows-form path; argv[0] is the program itself. workDir empty: inherited.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workDir = "");
  bool IsRunning();
  // True once the child has ended; exitCode is its exit status (128 + signal when killed).
  bool GetExitCode(int& exitCode);
  // Waits up to timeoutMs (negative: forever); true when the child has ended.
  bool Wait(int timeoutMs);
  bool Terminate();  // SIGKILL to the child's process group
  int Pid() const { return m_Pid; }

 private:
  int m_Pid = -1;
  bool m_Ended = false;
  int m_ExitCode = 0;
};
