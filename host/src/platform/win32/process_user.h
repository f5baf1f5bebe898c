// Which user a process runs as: the check both ends of the hand-over
// between copies make before they trust the other.
#pragma once

#include <windows.h>

#include <string>

namespace quadrel::win32 {

// The user's SID as text (S-1-5-21-…), empty when it cannot be read.
std::wstring process_user_sid(DWORD process_id);

// True only when the process's user is the one whose SID is given; false
// for an empty SID and for a process that cannot be looked at.
bool process_belongs_to(DWORD process_id, const std::wstring& user_sid);

}  // namespace quadrel::win32
