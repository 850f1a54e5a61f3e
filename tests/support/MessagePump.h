#pragma once
// Pumps the calling thread's messages the way a host's user-interface
// thread does, until a condition holds or time runs out.
#include <windows.h>

#include <functional>

// True when done() became true before timeoutMs passed.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
// Pumps for the given time whatever happens.
void PumpFor(DWORD ms);
