/*
 * Forwards to high_limit(), making this platform code depend on app code.
 */
#include "platform/low/Low.h"

#include "app/high/High.h"

int low() { return high_limit(); }
