/*
 * Stores and loads the test objects' members; loading must take the values in exactly the order
 * storing wrote them.
 */
#include "platform/framework/tests/test_objects.h"

IMPLEMENT_SERIAL(CDot, CObject, 1)
IMPLEMENT_SERIAL(CNamed, CObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_DYNCREATE(CMadeByName, CObject)
IMPLEMENT_DYNAMIC(CDynamicOnly, CObject)

void CDot::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << x << y;
  else
    ar >> x >> y;
}

void CNamed::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << name << other;
    return;
  }
  // Schema 1 data begins with the reference, so reading a text first would misplace everything
  // after it.
  readSchema = ar.GetObjectSchema();
  if (readSchema >= 2) ar >> name;
  ar >> other;
}
