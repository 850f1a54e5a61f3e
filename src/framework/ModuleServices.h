#pragma once
// What the component framework needs from the module that hosts it. The
// framework only declares these; module/Module.cpp defines them (the creator
// registry, the live-component map, the registry path and the module's
// state), so the framework includes nothing of the module.
#include <windows.h>

#include "vexo/IComponent.h"

namespace Brisa {

using ComponentCreator = IComponent* (*)();

// Registers a component's creator (from a static initialiser).
void RegisterComponentCreator(DWORD componentId, ComponentCreator creator);
// Takes a destroyed component out of the live map; with notifyFactory, tells
// the factory when the map has become empty.
void RemoveComponent(IComponent* component, BOOL notifyFactory);

HMODULE FactoryModuleHandle();
// False once the host has said the module is going away: releases do nothing then.
BOOL IsModuleSafe();
// Copies the stored registry path into out (at most capacity - 1 characters).
void CopyDllRegistryPath(wchar_t* out, size_t capacity);

}  // namespace Brisa
