/*
 * Declares low(), whose result comes from high_limit() in app/high.
 */
#pragma once

int low();
