#pragma once
// pxlib's header declares its C functions without C linkage for C++.

#include <iconv.h>
#include <stdio.h>

extern "C" {
#include <paradox.h>
}
