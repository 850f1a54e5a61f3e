#pragma once
// The launcher window's own messages.
#include <windows.h>

constexpr UINT kVersionCheckedMessage = WM_APP + 10;  // wParam: NewerVersionAnswer (owned payload)
constexpr UINT kUpdateEndedMessage = WM_APP + 11;     // the update session may go
constexpr UINT kFixerEventMessage = WM_APP + 12;      // the fixer told something: show it
