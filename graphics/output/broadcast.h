// Broadcast port delivery: the whole job is collected in the job file (slot 5) and sent at the
// end of the document once per recipient, each copy led by a one-line address header for the
// broadcast port's monitor.
#pragma once

#include <string>

#include "graphics/output/output_state.h"

namespace pallux::render {

inline constexpr char kBroadcastPortName[] = "P Driver Broadcast Port:";
inline constexpr char kBroadcastMonitorName[] = "P Driver Broadcast Port";

// 1 when the printer's port is the broadcast port and the local port of that name belongs to the
// broadcast port's monitor.
int IsBroadcastPort(HANDLE printer);

// Reading the recipient block: each reader takes one zero-terminated text at the position and
// moves past its terminator; a text not terminated inside the block's length is not read.
// The count readers give -1 when the key text is not the expected one (or the block ends).
int RecipReadCount(int* position, const char* block, int length);
int RecipReadBeginObject(int* position, const char* block, int length);
int RecipReadFieldCount(int* position, const char* block, int length);
// Key and value, each cut to its room; 0 when either text is missing.
int RecipReadKeyValue(int* position, const char* block, int length, char* key, int keyRoom,
                      char* value, int valueRoom, bool* lineBreak);

// Builds the recipient table from the block and sets the broadcast flag; gives the number of
// recipients. A recipient with CR, LF or NUL inside a text (which would add header lines) is
// refused and left out.
int SpoolParseRecipients(OutputDevice& dev, const char* block, int length);
void SpoolFreeRecipients(OutputState& out);

// Host and path of an URL: the host between the scheme's "//" and the next "/", without a
// port ("host:631" gives "host" and 631 in port, else port is 0); the path's parts each led by
// "/".
void SplitUrl(std::string& host, std::string& path, const char* url, DWORD* port = nullptr);

// Copies per recipient, in table order.
DWORD RecipientCopies(const OutputState& out, DWORD index, DWORD copies, bool copySplit);
// The address header line of one recipient (system code page, CR LF ended).
std::string RecipientHeaderLine(const Recipient& recipient, DWORD dataLength);

// The send at the end of the document; 1 when there was nothing to send or every recipient got
// the job, 0 when the job could not be read, had no recipients, or a recipient's send failed.
int SpoolBroadcastJob(OutputDevice& dev);
// Bytes [start, end) of a slot file (end 0: to the end) written with the spooler's write call
// on another printer.
int SpoolSendRangeToPrinter(HANDLE printer, OutputDevice& dev, DWORD start, DWORD end, int slot);

}  // namespace pallux::render
