#pragma once
// Everything of the runtime layer at once.

#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/IniFile.h"
#include "rtl/Rounding.h"
#include "rtl/Stream.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
