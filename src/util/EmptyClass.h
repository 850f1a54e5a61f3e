#pragma once
// Lets free-standing code use the mix-in helpers through a local object or
// as EmptyClass::TrimSpaces(...).
#include "util/FileOperator.h"
#include "util/StringManipulate.h"
#include "util/TINIFileManipulate.h"

namespace Brisa {

class EmptyClass : public FileOperator<EmptyClass>,
                   public TINIFileManipulate<EmptyClass>,
                   public StringManipulate<EmptyClass> {};

}  // namespace Brisa
