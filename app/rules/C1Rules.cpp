#include "app/rules/C1Rules.h"

TC1Rules::TC1Rules() = default;

TC1Rules::~TC1Rules() = default;
