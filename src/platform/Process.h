// Child processes: started without a shell in a session of their own (with the default signal
// dispositions and no blocked signals), watched, terminated.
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

  // program: host or Windows-form path, or a bare name ("sh") looked up on PATH; argv[0] is the
  // program itself, `args` follow as separate words. workDir empty: inherited. False (with the
  // thread's last file-system error) when the program cannot be started or a child still runs.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workDir = "");
  bool IsRunning();
  // True once the child has ended; exitCode is its exit status (128 + signal when killed; -1 when
  // something else reaped it, as with SIGCHLD ignored).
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
