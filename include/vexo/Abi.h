#pragma once
// The binary boundary between VexoCore.dll and the program that loads it.
//
// VexoCore.dll is a 32-bit Windows module: a host is built for 32-bit
// Windows (x86) with any C++11 compiler (mingw-w64 g++, clang, MSVC). What
// crosses the boundary is only what these headers declare: plain abstract
// classes in a fixed slot order (one vtable, no virtual destructor, no
// overloads, no data), packed little-endian records and the platform's own
// types. No C++ library type (string, vector, exception) ever crosses it, so
// neither side depends on the other's runtime.
#include <windows.h>

#if !defined(_WIN32) || defined(_WIN64)
#error "VexoCore.dll is a 32-bit Windows module: build its host for 32-bit Windows (x86)"
#endif

// The seven exports of VexoCore.dll (vexo/VexoCore.h): C linkage, undecorated
// names, the caller removes the arguments.
#define VEXO_EXPORT_CALL __cdecl

// Every operation of every interface, in both directions (the module's
// components and the host's objects and sinks): `this` in ECX, the arguments
// on the stack, the callee removes them. It is what the three compilers use
// for member functions by default; spelling it out keeps both sides the same
// whatever a host's build chooses as its default.
#define VEXO_METHOD __thiscall
