// The SDK names the header as Windows' case-blind file system finds it;
// MinGW-w64 ships it in lower case.
#pragma once
#include <eventtoken.h>
