/*
 * Supplies the fixed limit 3, which low() passes on.
 */
#include "app/high/High.h"

#include "platform/low/Low.h"

int high_limit() { return 3; }
