// Small serialisable classes for the framework's tests.
#pragma once

#include "platform/framework/archive.h"
#include "platform/framework/cstring.h"

// Two 32-bit values; schema 1.
class CDot : public CObject {
  DECLARE_SERIAL(CDot)
 public:
  CDot() = default;
  CDot(LONG x, LONG y) : x(x), y(y) {}
  void Serialize(CArchive& ar) override;
  LONG x = 0;
  LONG y = 0;
};

// A text and a reference to another object; versionable schema 2 (schema 1 had no text).
class CNamed : public CObject {
  DECLARE_SERIAL(CNamed)
 public:
  void Serialize(CArchive& ar) override;
  CString name;
  CObject* other = nullptr;
  UINT readSchema = 0;
};

// Made by name but never written (no schema).
class CMadeByName : public CObject {
  DECLARE_DYNCREATE(CMadeByName)
};

// Known only at run time.
class CDynamicOnly : public CObject {
  DECLARE_DYNAMIC(CDynamicOnly)
};
