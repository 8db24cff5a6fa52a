// One writer of the concurrency test, run both as threads of the test and as separate
// processes (helpers/cfgstore_worker): writes its own values and one value shared by all
// writers, reads each back at once, and checks everything again at the end.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "settings/cfgstore.h"

namespace pallux::settings::testing {

struct WriterEntryPoints {
  PFN_DBGetDword GetDword;
  PFN_DBSetDword SetDword;
  PFN_DBGetString GetString;
  PFN_DBSetString SetString;
};

// The text a writer stores in the shared value: long enough that a torn write would mix
// two writers' characters.
inline std::string sharedText(int writer) {
  return std::string(120, static_cast<char>('A' + writer));
}

inline DWORD ownNumber(int writer, int round) {
  return static_cast<DWORD>(writer * 100000 + round);
}
inline std::string ownText(int writer, int round) {
  return "writer " + std::to_string(writer) + " round " + std::to_string(round);
}

// Returns an empty text on success, else what went wrong.
inline std::string runWriter(const WriterEntryPoints& db, HANDLE printer, int writer, int rounds,
                             int writers) {
  const std::string section = "W" + std::to_string(writer);
  auto check = [&](DWORD result, const std::string& what) -> std::string {
    return result == 0 ? std::string() : what + " failed with " + std::to_string(result);
  };
  for (int round = 0; round < rounds; ++round) {
    const std::string key = "K" + std::to_string(round);
    const std::string text = ownText(writer, round);
    std::string error;
    if (!(error = check(db.SetDword(printer, DB_STORE_PRINTER, section.c_str(), key.c_str(),
                                    ownNumber(writer, round)),
                        "printer SetDword " + key))
             .empty())
      return error;
    if (!(error = check(db.SetString(printer, DB_STORE_PRINTER, section.c_str(),
                                     ("T" + key).c_str(), text.c_str()),
                        "printer SetString " + key))
             .empty())
      return error;
    if (!(error = check(db.SetDword(nullptr, DB_STORE_USER, section.c_str(), key.c_str(),
                                    ownNumber(writer, round)),
                        "registry SetDword " + key))
             .empty())
      return error;
    if (!(error = check(
              db.SetString(printer, DB_STORE_PRINTER, "Shared", "Text", sharedText(writer).c_str()),
              "shared SetString"))
             .empty())
      return error;

    DWORD number = 0;
    if (db.GetDword(printer, DB_STORE_PRINTER, section.c_str(), key.c_str(), &number) != 0 ||
        number != ownNumber(writer, round))
      return "printer value " + key + " read back wrong";
    char shared[200];
    DWORD size = sizeof(shared);
    if (db.GetString(printer, DB_STORE_PRINTER, "Shared", "Text", shared, &size) != 0)
      return "shared value unreadable";
    bool whole = false;
    for (int other = 0; other < writers; ++other) whole = whole || shared == sharedText(other);
    if (!whole) return std::string("shared value torn: ") + shared;
  }
  for (int round = 0; round < rounds; ++round) {
    const std::string key = "K" + std::to_string(round);
    DWORD number = 0;
    if (db.GetDword(printer, DB_STORE_PRINTER, section.c_str(), key.c_str(), &number) != 0 ||
        number != ownNumber(writer, round))
      return "printer value " + key + " lost";
    if (db.GetDword(nullptr, DB_STORE_USER, section.c_str(), key.c_str(), &number) != 0 ||
        number != ownNumber(writer, round))
      return "registry value " + key + " lost";
    char text[80];
    DWORD size = sizeof(text);
    if (db.GetString(printer, DB_STORE_PRINTER, section.c_str(), ("T" + key).c_str(), text,
                     &size) != 0 ||
        text != ownText(writer, round))
      return "printer text T" + key + " lost";
  }
  return {};
}

}  // namespace pallux::settings::testing
