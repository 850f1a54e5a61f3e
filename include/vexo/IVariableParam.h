#pragma once
// The typed key/value bag exchanged with outside components (the user-interface
// library above all). Six independent tables keyed by unsigned 32-bit keys:
// handle, string, integer, boolean, float and flags; one key may carry a value
// in several tables at once. Absent keys read as 0, 0.0, an empty text or null.
#include "IComponent.h"

namespace Brisa {

struct IVariableParam : IComponent {
  static constexpr DWORD kComponentId = 282;

  virtual BOOL SetFloat(DWORD key, float value) = 0;               // slot 8
  virtual BOOL SetBool(DWORD key, BYTE value) = 0;                 // slot 9
  virtual BOOL SetInt(DWORD key, int value) = 0;                   // slot 10
  virtual BOOL SetString(DWORD key, const wchar_t* value) = 0;     // slot 11: 0 for a null text
  virtual BOOL SetHandle(DWORD key, DWORD value) = 0;              // slot 12
  virtual DWORD GetHandle(DWORD key, BOOL remove) = 0;             // slot 13
  virtual BYTE GetBool(DWORD key, BOOL remove) = 0;                // slot 14
  virtual int GetInt(DWORD key, BOOL remove) = 0;                  // slot 15
  virtual float GetFloat(DWORD key, BOOL remove) = 0;              // slot 16
  // Copies only when capacity > length; removes (with remove set) only then.
  virtual void GetString(DWORD key, wchar_t* output, DWORD capacity, BOOL remove) = 0;  // slot 17
  virtual DWORD GetStringLength(DWORD key) = 0;                    // slot 18
  virtual BOOL HasHandle(DWORD key) = 0;                           // slot 19
  virtual BOOL HasString(DWORD key) = 0;                           // slot 20
  virtual BOOL HasInt(DWORD key) = 0;                              // slot 21
  virtual BOOL HasBool(DWORD key) = 0;                             // slot 22
  virtual BOOL HasFloat(DWORD key) = 0;                            // slot 23
  virtual void Clear() = 0;                                        // slot 24
  virtual void RemoveHandle(DWORD key) = 0;                        // slot 25
  virtual void RemoveBool(DWORD key) = 0;                          // slot 26
  virtual void RemoveInt(DWORD key) = 0;                           // slot 27
  virtual void RemoveFloat(DWORD key) = 0;                         // slot 28
  virtual void RemoveString(DWORD key) = 0;                        // slot 29
  virtual void CopyTo(IVariableParam* other, BOOL clearFirst) = 0;  // slot 30
  virtual BOOL CopyHandleTo(IVariableParam* other, DWORD key) = 0;  // slot 31
  virtual BOOL CopyBoolTo(IVariableParam* other, DWORD key) = 0;    // slot 32
  virtual BOOL CopyIntTo(IVariableParam* other, DWORD key) = 0;     // slot 33
  virtual BOOL CopyFloatTo(IVariableParam* other, DWORD key) = 0;   // slot 34
  virtual BOOL CopyStringTo(IVariableParam* other, DWORD key) = 0;  // slot 35
  virtual BOOL AddHandle(DWORD key, DWORD value) = 0;               // slot 36
  virtual BOOL AddString(DWORD key, const wchar_t* value) = 0;      // slot 37
  virtual BOOL AddInt(DWORD key, int value) = 0;                    // slot 38
  virtual BOOL AddBool(DWORD key, BYTE value) = 0;                  // slot 39
  virtual BOOL AddFloat(DWORD key, float value) = 0;                // slot 40
  // mode != 0 ORs the bits into existing flags, mode 0 ANDs them; a key
  // without flags takes the bits whatever the mode.
  virtual void SetFlags(DWORD key, DWORD bits, BOOL mode) = 0;      // slot 41
  virtual DWORD GetFlags(DWORD key, BOOL remove) = 0;               // slot 42
  virtual void ClearFlags() = 0;                                    // slot 43
  virtual void RemoveFlags(DWORD key) = 0;                          // slot 44
  virtual BOOL HasFlags(DWORD key) = 0;                             // slot 45
  virtual BOOL CopyFlagsTo(IVariableParam* other, DWORD key) = 0;   // slot 46
  // Enumeration in key order. One position is shared by all tables of a bag:
  // do not interleave walks of two tables.
  virtual BOOL FirstHandle(DWORD* key, DWORD* value) = 0;                  // slot 47
  virtual BOOL NextHandle(DWORD* key, DWORD* value) = 0;                   // slot 48
  virtual BOOL FirstString(DWORD* key, wchar_t* output, DWORD capacity) = 0;  // slot 49
  virtual BOOL NextString(DWORD* key, wchar_t* output, DWORD capacity) = 0;   // slot 50
  virtual BOOL FirstInt(DWORD* key, int* value) = 0;                       // slot 51
  virtual BOOL NextInt(DWORD* key, int* value) = 0;                        // slot 52
  virtual BOOL FirstBool(DWORD* key, BYTE* value) = 0;                     // slot 53
  virtual BOOL NextBool(DWORD* key, BYTE* value) = 0;                      // slot 54
  virtual BOOL FirstFloat(DWORD* key, float* value) = 0;                   // slot 55
  virtual BOOL NextFloat(DWORD* key, float* value) = 0;                    // slot 56
  // Valid until the entry changes or the bag is released; null when absent.
  virtual const wchar_t* GetStringPtr(DWORD key) = 0;                      // slot 57
};

}  // namespace Brisa
