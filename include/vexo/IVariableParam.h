#pragma once
// The typed key/value bag exchanged with outside components (the user-interface
// library above all). Six independent tables keyed by unsigned 32-bit keys:
// handle, string, integer, boolean, float and flags; one key may carry a value
// in several tables at once. Absent keys read as 0, 0.0, an empty text or null.
#include "Abi.h"
#include "IComponent.h"

namespace Brisa {

struct IVariableParam : IComponent {
  static constexpr DWORD kComponentId = 282;

  virtual BOOL VEXO_METHOD SetFloat(DWORD key, float value) = 0;            // slot 8
  virtual BOOL VEXO_METHOD SetBool(DWORD key, BYTE value) = 0;              // slot 9
  virtual BOOL VEXO_METHOD SetInt(DWORD key, int value) = 0;                // slot 10
  virtual BOOL VEXO_METHOD SetString(DWORD key, const wchar_t* value) = 0;  // slot 11: 0 for a null text
  virtual BOOL VEXO_METHOD SetHandle(DWORD key, DWORD value) = 0;           // slot 12
  virtual DWORD VEXO_METHOD GetHandle(DWORD key, BOOL remove) = 0;          // slot 13
  virtual BYTE VEXO_METHOD GetBool(DWORD key, BOOL remove) = 0;             // slot 14
  virtual int VEXO_METHOD GetInt(DWORD key, BOOL remove) = 0;               // slot 15
  virtual float VEXO_METHOD GetFloat(DWORD key, BOOL remove) = 0;           // slot 16
  // Copies only when capacity > length; removes (with remove set) only then.
  virtual void VEXO_METHOD GetString(DWORD key, wchar_t* output, DWORD capacity, BOOL remove) = 0;  // slot 17
  virtual DWORD VEXO_METHOD GetStringLength(DWORD key) = 0;                                         // slot 18
  virtual BOOL VEXO_METHOD HasHandle(DWORD key) = 0;                                                // slot 19
  virtual BOOL VEXO_METHOD HasString(DWORD key) = 0;                                                // slot 20
  virtual BOOL VEXO_METHOD HasInt(DWORD key) = 0;                                                   // slot 21
  virtual BOOL VEXO_METHOD HasBool(DWORD key) = 0;                                                  // slot 22
  virtual BOOL VEXO_METHOD HasFloat(DWORD key) = 0;                                                 // slot 23
  virtual void VEXO_METHOD Clear() = 0;                                                             // slot 24
  virtual void VEXO_METHOD RemoveHandle(DWORD key) = 0;                                             // slot 25
  virtual void VEXO_METHOD RemoveBool(DWORD key) = 0;                                               // slot 26
  virtual void VEXO_METHOD RemoveInt(DWORD key) = 0;                                                // slot 27
  virtual void VEXO_METHOD RemoveFloat(DWORD key) = 0;                                              // slot 28
  virtual void VEXO_METHOD RemoveString(DWORD key) = 0;                                             // slot 29
  virtual void VEXO_METHOD CopyTo(IVariableParam* other, BOOL clearFirst) = 0;                      // slot 30
  virtual BOOL VEXO_METHOD CopyHandleTo(IVariableParam* other, DWORD key) = 0;                      // slot 31
  virtual BOOL VEXO_METHOD CopyBoolTo(IVariableParam* other, DWORD key) = 0;                        // slot 32
  virtual BOOL VEXO_METHOD CopyIntTo(IVariableParam* other, DWORD key) = 0;                         // slot 33
  virtual BOOL VEXO_METHOD CopyFloatTo(IVariableParam* other, DWORD key) = 0;                       // slot 34
  virtual BOOL VEXO_METHOD CopyStringTo(IVariableParam* other, DWORD key) = 0;                      // slot 35
  virtual BOOL VEXO_METHOD AddHandle(DWORD key, DWORD value) = 0;                                   // slot 36
  virtual BOOL VEXO_METHOD AddString(DWORD key, const wchar_t* value) = 0;                          // slot 37
  virtual BOOL VEXO_METHOD AddInt(DWORD key, int value) = 0;                                        // slot 38
  virtual BOOL VEXO_METHOD AddBool(DWORD key, BYTE value) = 0;                                      // slot 39
  virtual BOOL VEXO_METHOD AddFloat(DWORD key, float value) = 0;                                    // slot 40
  // mode != 0 ORs the bits into existing flags, mode 0 ANDs them; a key
  // without flags takes the bits whatever the mode.
  virtual void VEXO_METHOD SetFlags(DWORD key, DWORD bits, BOOL mode) = 0;     // slot 41
  virtual DWORD VEXO_METHOD GetFlags(DWORD key, BOOL remove) = 0;              // slot 42
  virtual void VEXO_METHOD ClearFlags() = 0;                                   // slot 43
  virtual void VEXO_METHOD RemoveFlags(DWORD key) = 0;                         // slot 44
  virtual BOOL VEXO_METHOD HasFlags(DWORD key) = 0;                            // slot 45
  virtual BOOL VEXO_METHOD CopyFlagsTo(IVariableParam* other, DWORD key) = 0;  // slot 46
  // Enumeration in key order. One position is shared by all tables of a bag:
  // do not interleave walks of two tables.
  virtual BOOL VEXO_METHOD FirstHandle(DWORD* key, DWORD* value) = 0;                     // slot 47
  virtual BOOL VEXO_METHOD NextHandle(DWORD* key, DWORD* value) = 0;                      // slot 48
  virtual BOOL VEXO_METHOD FirstString(DWORD* key, wchar_t* output, DWORD capacity) = 0;  // slot 49
  virtual BOOL VEXO_METHOD NextString(DWORD* key, wchar_t* output, DWORD capacity) = 0;   // slot 50
  virtual BOOL VEXO_METHOD FirstInt(DWORD* key, int* value) = 0;                          // slot 51
  virtual BOOL VEXO_METHOD NextInt(DWORD* key, int* value) = 0;                           // slot 52
  virtual BOOL VEXO_METHOD FirstBool(DWORD* key, BYTE* value) = 0;                        // slot 53
  virtual BOOL VEXO_METHOD NextBool(DWORD* key, BYTE* value) = 0;                         // slot 54
  virtual BOOL VEXO_METHOD FirstFloat(DWORD* key, float* value) = 0;                      // slot 55
  virtual BOOL VEXO_METHOD NextFloat(DWORD* key, float* value) = 0;                       // slot 56
  // Valid until the entry changes or the bag is released; null when absent.
  virtual const wchar_t* VEXO_METHOD GetStringPtr(DWORD key) = 0;  // slot 57
};

}  // namespace Brisa
