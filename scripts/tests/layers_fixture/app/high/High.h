/*
 * Declares the limit function that platform/low/Low.cpp calls.
 */
#pragma once

int high_limit();
