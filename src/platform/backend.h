// What each operating-system backend (posix/, win32/) provides. platform.cpp
// builds the public functions of platform.h on these, with the test seam.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace nvx::platform::backend {

TcpOpenResult ConnectTcp(const std::string& ip, uint16_t port, uint32_t timeout_ms);
std::unique_ptr<Transport> OpenSerial(const std::string& name);
bool Ping(const std::string& ip, uint32_t timeout_ms);
uint32_t TickCount();
void DispatchMessages();
void ShowMessage(const std::string& text);
std::unique_ptr<ProgressWindow> CreateProgressWindow();
std::string ExecutableFolder();
bool FileExists(const std::string& path);
bool TruncateFile(const std::string& path, uint64_t size);
PathInfo InspectPath(const std::string& path);
bool AppendToFile(const std::string& path, const std::string& bytes);
std::string HostTextToUtf8(const std::string& text);
std::tm LocalTime();
void SetFpuControlWord(uint16_t word);
uint16_t GetFpuControlWord();

}  // namespace nvx::platform::backend
