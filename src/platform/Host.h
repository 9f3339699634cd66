// Odds and ends of the host: operating system name, process priority, sound, the program's path.
#pragma once
#include <string>

namespace platform {
// "Linux 6.1.0-18-amd64" style: kernel name and release.
std::string OperatingSystemDescription();
// 0 real-time, 1 high, 2 normal, 3 idle; mapped to nice values (real-time and high may need
// privileges; a refusal is reported as false).
bool SetProcessPriorityClass(int priorityClass);
// Plays a sound file asynchronously with an installed player (paplay, else aplay, found on PATH);
// silently nothing otherwise, or when a few players are still busy. Any thread.
void PlaySoundAsync(const std::string& winPath);
// The calling thread's own priority: 0 normal, 1 below normal, 2 lowest (nice 0, 5, 10). Going
// back up needs the privilege to lower a nice value; a refusal is reported as false.
bool SetCurrentThreadPriority(int level);
std::string ProgramPath();    // host path of the running executable
std::string ProgramFolder();  // its folder
// Host path of the process's working directory; empty when it cannot be read (removed).
std::string WorkingFolder();
}  // namespace platform
